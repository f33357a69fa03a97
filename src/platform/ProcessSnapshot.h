// Looking for running programs among all processes we can see.
#pragma once

#include <string>

namespace korvel {

// True when some process runs the program exeName: a bare file name or a whole path, compared
// ignoring case with the file-name part or the whole path of each process's executable
// (/proc/<pid>/exe; the 15-character /proc/<pid>/comm stands in where exe is not readable).
bool IsProcessRunning(const std::string& exeName);

}  // namespace korvel
