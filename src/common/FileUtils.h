// File helpers used by both programs and by worker threads.
#pragma once

#include <string>

namespace korvel {

// Deletes a file; false when it could not be deleted (a missing file included).
// Throws std::runtime_error("Deleting puffer") for a path with the extension .PUF in any case.
bool DeleteFileGuarded(const std::string& path);

// Copies source to target through a temporary sibling that is renamed into place, so a reader
// never sees half a file. Keeps the permission bits of a target it replaces, gives a new target
// the source's bits less the umask, and keeps the source's modification time. With failIfExists
// an existing target is left alone and the copy fails. False on any failure, leaving no
// temporary file behind. Thread-safe.
bool CopyFileTo(const std::string& source, const std::string& target, bool failIfExists);

// True when both are readable regular files with the same bytes; false otherwise, and on any
// error.
bool SameFileContent(const std::string& left, const std::string& right);

// The variable's value; empty when it is not set.
std::string ReadEnvironmentVariable(const std::string& name);

// The short form of a path; this platform has none, so always empty.
std::string GetShortPath(const std::string& path);

// Whether a file is a program by its content: an ELF image or a script with an interpreter
// line. Never blocks on a FIFO.
bool LooksLikeProgram(const std::string& path);

}  // namespace korvel
