// The public keys a repository must be signed by before the client reads it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvel {

class TTrustedKeys {
 public:
  // Reads a list of base64 public keys separated by commas and/or ASCII whitespace. A key that
  // is not the base64 of 32 bytes is logged and left out.
  explicit TTrustedKeys(std::string_view text);
  // The keys of the build setting KORVEL_TRUSTED_KEYS.
  static TTrustedKeys FromSettings();

  // The list names at least one key, usable or not: every repository must then be signed.
  bool Required() const { return m_required; }
  // The usable keys, in list order.
  const std::vector<std::string>& Keys() const { return m_keys; }
  // True when signatureText (a signature file's content) is a valid signature of message by
  // one of the usable keys. Safe from any thread.
  bool SignedByOne(std::string_view message, std::string_view signatureText) const;

 private:
  bool m_required = false;
  std::vector<std::string> m_keys;
};

}  // namespace korvel
