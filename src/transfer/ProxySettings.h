// Reading the system proxy setting and taking its text apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korvel {

// The system's proxy setting as two values: the proxy text and its on/off switch.
struct TSystemProxySettings {
  bool Readable = false;                   // the setting could be read at all
  std::optional<std::string> ProxyServer;  // absent when missing or too long
  std::optional<std::uint32_t> ProxyEnable;
};

// Longest proxy text accepted; a longer one is read as missing.
inline constexpr std::size_t kMaxProxyTextLength = 257;

// This platform's setting: http_proxy / https_proxy (either case, lower first) written as the
// text "http=host:port;https=host:port" (scheme, account and path of the variables dropped);
// there is no separate switch, so ProxyEnable is absent.
TSystemProxySettings ReadSystemProxySettings();

// An account written into a proxy variable ("http://user:password@host:port").
struct TProxyAccount {
  std::string UserName;  // memory only: never written to disk or to a log
  std::string Password;
};

// The account of the variable that names the proxy in use (the one ClassifyProxyList picks from
// the text above: http_proxy before https_proxy), percent-decoded; nullopt when that variable
// carries none.
std::optional<TProxyAccount> ReadSystemProxyAccount();

// "%40" and the like become their bytes; a "%" without two hexadecimal digits stays as it is.
std::string PercentDecode(const std::string& text);

// On when the setting is readable, its trimmed text is not blank and the switch, when present, is
// not 0.
bool ProxyEnabledFromSettings(const TSystemProxySettings& settings);

// The proxy text of the current connection ("" when there is none); here the same text as above.
std::string QueryConnectionProxy();

// The part of a proxy list meant for web traffic: everything after the first "http=", else after
// "https=", else after "ftp=", else the whole text.
std::string ClassifyProxyList(const std::string& text);

// Cuts text at the first ";"; when the rest holds ":", server := before it and port := the
// decimal number after it (0 when it is not one). Without ":" both are left unchanged.
void SplitHostPort(const std::string& text, std::string& server, std::int32_t& port);

}  // namespace korvel
