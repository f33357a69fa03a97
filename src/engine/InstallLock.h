// The one lock that keeps two operations from writing into installations at the same time.
#pragma once

#include <mutex>

namespace korvel {

// Held while files are copied into an installation (with its clean-up or restore) and while
// files are staged beside a setup program. Process-wide; never held together with a download
// lock.
std::mutex& InstallLock();

}  // namespace korvel
