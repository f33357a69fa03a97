// Permission bits of files an update brings that the installation did not have before.
#pragma once

#include <string>
#include <sys/types.h>

namespace korvel {

// The bits a new file gets: the octal Mode of its list entry (such as "755") when it is one,
// else 0755 for a program (ELF magic or "#!" at its start) and 0644 for anything else. Special
// bits (set-user-ID, set-group-ID, sticky) are never taken from a list, and the umask applies.
mode_t NewFileMode(const std::string& modeText, const std::string& path);

// Gives a freshly created file the bits of NewFileMode; false when they could not be set.
bool ApplyNewFileMode(const std::string& path, const std::string& modeText);

}  // namespace korvel
