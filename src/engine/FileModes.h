// Permission bits of files an update brings that the installation did not have before.
#pragma once

#include <string>
#include <sys/types.h>

namespace korvel {

// The process's umask, read without setting it (setting it, even back, would change it for a
// moment for every other thread). Costs a read of /proc: callers take it once for many files.
mode_t CurrentUmask();

// The bits a new file gets: the octal Mode of its list entry (such as "755") when it is one,
// else 0755 for a program (ELF magic or "#!" at its start) and 0644 for anything else. Special
// bits (set-user-ID, set-group-ID, sticky) are never taken from a list, and `umask` applies.
mode_t NewFileMode(const std::string& modeText, const std::string& path, mode_t umask);

}  // namespace korvel
