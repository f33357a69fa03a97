// Network reachability.
#pragma once

#include <string>

namespace korvel {

// True when a non-loopback interface is up and carries a default route (IPv4 or IPv6).
// The environment variable KORVEL_TEST_CONNECTION_STATE, when it is "absent" or "present",
// decides the answer instead; end-to-end tests use it to simulate a machine without network.
bool HasActiveConnection();
// One HTTP(S) GET of the address, never through a proxy, TLS peers verified, redirects not
// followed; connect timeout 10 s, whole request 30 s. True when the status is below 400 or above
// 505. A transport failure (no connection, TLS, timeout, bad address) throws std::runtime_error.
// Blocks the calling thread.
bool ProbeUrl(const std::string& address);

}  // namespace korvel
