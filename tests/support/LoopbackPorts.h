// Loopback ports for servers the tests start themselves.
#pragma once

#include <sys/types.h>

namespace korvel::test {

// A TCP port on 127.0.0.1 that was free a moment ago.
int FindFreeLoopbackPort();

// Waits until something accepts connections on 127.0.0.1:port; false after about 10 s, or as
// soon as the given server process (when one is given) has ended.
bool WaitForLoopbackPort(int port, pid_t server = -1);

}  // namespace korvel::test
