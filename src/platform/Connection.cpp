/*
 * Answers two separate questions: whether this machine has a way out, and whether a given address
 * responds. The first is settled locally: the kernel's route tables yield the names of interfaces
 * with a default route, and these are matched against the state of the system's interfaces. The
 * second sends a real request through libcurl, borrowed for the length of the call by a lease.
 * Neither keeps state between calls.
 */
#include "platform/Connection.h"

#include "platform/FileIo.h"

#include "platform/CurlLibrary.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>

namespace korvel {

namespace {

constexpr unsigned long kRouteUp = 0x0001;      // RTF_UP
constexpr unsigned long kRouteReject = 0x0200;  // RTF_REJECT

// Interfaces that carry a usable IPv4 default route (/proc/net/route is hexadecimal columns:
// Iface Destination Gateway Flags RefCnt Use Metric Mask ...).
void AddIpv4DefaultRoutes(std::set<std::string>& interfaces) {
  std::string content;
  // An unreadable table adds nothing, so the other IP version can still supply a route.
  if (!ReadWholeFile("/proc/net/route", content)) return;
  std::istringstream lines(content);
  std::string line;
  std::getline(lines, line);  // column titles
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway, flags, refCount, use, metric, mask;
    // A line with fewer than eight columns is skipped, not treated as an error.
    if (!(fields >> name >> destination >> gateway >> flags >> refCount >> use >> metric >> mask)) continue;
    unsigned long flagBits = std::strtoul(flags.c_str(), nullptr, 16);
    if (destination == "00000000" && mask == "00000000" && (flagBits & kRouteUp) != 0 &&
        (flagBits & kRouteReject) == 0) {
      interfaces.insert(name);
    }
  }
}

// The same for IPv6 (/proc/net/ipv6_route: destination, prefix length, source, source prefix,
// next hop, metric, reference count, use, flags, interface).
void AddIpv6DefaultRoutes(std::set<std::string>& interfaces) {
  std::string content;
  if (!ReadWholeFile("/proc/net/ipv6_route", content)) return;
  std::istringstream lines(content);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string destination, prefix, source, sourcePrefix, nextHop, metric, refCount, use, flags, name;
    if (!(fields >> destination >> prefix >> source >> sourcePrefix >> nextHop >> metric >> refCount >> use >>
          flags >> name)) {
      continue;
    }
    unsigned long flagBits = std::strtoul(flags.c_str(), nullptr, 16);
    // The address is written as 32 hex digits without colons, so the default route is 32 zeros
    // with prefix length "00".
    if (destination == std::string(32, '0') && prefix == "00" && (flagBits & kRouteUp) != 0 &&
        (flagBits & kRouteReject) == 0) {
      interfaces.insert(name);
    }
  }
}

// The probe needs only the status line; stopping at the first body bytes keeps it from
// downloading a whole page.
size_t StopAtBody(char*, size_t, size_t, void* userData) {
  *static_cast<bool*>(userData) = true;
  // Accepting fewer bytes than were offered makes libcurl end the transfer with CURLE_WRITE_ERROR.
  // The flag set above lets ProbeUrl tell this deliberate stop from a real failure.
  return 0;
}

}  // namespace

bool HasActiveConnection() {
  // Any value other than the two known ones falls through to the real check.
  if (const char* forced = std::getenv("KORVEL_TEST_CONNECTION_STATE")) {
    std::string state = forced;
    if (state == "absent") return false;
    if (state == "present") return true;
  }
  std::set<std::string> routed;
  AddIpv4DefaultRoutes(routed);
  AddIpv6DefaultRoutes(routed);
  if (routed.empty()) return false;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool active = false;
  // The list holds an entry per interface and address, so a name can come up several times; the
  // first match ends the loop.
  for (ifaddrs* entry = list; entry != nullptr && !active; entry = entry->ifa_next) {
    const unsigned flags = entry->ifa_flags;
    active = entry->ifa_name != nullptr && routed.count(entry->ifa_name) != 0 && (flags & IFF_UP) != 0 &&
             (flags & IFF_RUNNING) != 0 && (flags & IFF_LOOPBACK) == 0;
  }
  ::freeifaddrs(list);
  return active;
}

bool ProbeUrl(const std::string& address) {
  // Declared before the handle so that it is destroyed after it: the handle's cleanup calls into
  // the library, which the lease must still hold.
  const TCurlLease library;
  const TCurlApi* api = library.Api();
  const auto cleanup = [api](CURL* handle) { api->EasyCleanup(handle); };
  // If the library did not load, the pointer is null and the cleanup, which would use the null
  // api, is not run.
  std::unique_ptr<CURL, decltype(cleanup)> curl(api != nullptr ? api->EasyInit() : nullptr,
                                                cleanup);
  if (!curl) throw std::runtime_error("Cannot start an HTTP request.");
  bool bodyStarted = false;
  char error[CURL_ERROR_SIZE] = {0};
  CURL* handle = curl.get();
  api->EasySetopt(handle, CURLOPT_URL, address.c_str());
  // The option function is variadic and converts nothing, so numeric options must be passed as
  // long, hence the L suffixes.
  api->EasySetopt(handle, CURLOPT_HTTPGET, 1L);
  // Direct route only: libcurl would otherwise take http_proxy from the environment.
  api->EasySetopt(handle, CURLOPT_PROXY, "");
  api->EasySetopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  api->EasySetopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  api->EasySetopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  api->EasySetopt(handle, CURLOPT_CONNECTTIMEOUT, 10L);
  api->EasySetopt(handle, CURLOPT_TIMEOUT, 30L);
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  api->EasySetopt(handle, CURLOPT_NOSIGNAL, 1L);
  api->EasySetopt(handle, CURLOPT_WRITEFUNCTION, StopAtBody);
  api->EasySetopt(handle, CURLOPT_WRITEDATA, &bodyStarted);
  api->EasySetopt(handle, CURLOPT_ERRORBUFFER, error);
  CURLcode result = api->EasyPerform(handle);
  // A write error counts as success only when StopAtBody caused it; by then the status line has
  // been received.
  if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && bodyStarted)) {
    // libcurl does not fill the buffer for every error, so the general text for the code stands
    // in.
    std::string detail =
        error[0] != '\0' ? std::string(error) : std::string(api->EasyStrerror(result));
    throw std::runtime_error("Probe of " + address + " failed: " + detail);
  }
  long status = 0;
  api->EasyGetinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  // A 302 gives true, 404 and 503 give false, and so does 505; 506 is true again.
  return status < 400 || status > 505;
}

}  // namespace korvel
