// Small file helpers shared by the platform stand-ins.
#pragma once

#include <sys/types.h>
#include <string>
#include <string_view>

namespace korvel {

// Writes all of content to fd, going on after partial writes and interruptions; false on an error.
bool WriteAll(int fd, std::string_view content);
// pread, tried again when a signal interrupts it.
ssize_t ReadAt(int fd, void* into, size_t size, off_t offset);
// Whether path names a regular file, through a symbolic link too.
bool RegularFileExists(const std::string& path);
// Whether path itself is a regular file: a symbolic link, even to one, is not.
bool IsRegularFileNotLink(const std::string& path);
// Reads a whole regular file into content; false when it does not exist or cannot be read.
bool ReadWholeFile(const std::string& path, std::string& content);
// Replaces the file with content through a temporary file in the same folder and a rename, so a
// crash leaves either the old or the new file; the folder must exist. False on any failure.
bool WriteFileAtomically(const std::string& path, const std::string& content, mode_t mode);
// The same replacement without waiting for the disk: readers see the old or the new file, but a
// crash may lose the new one. For records that are only a shortcut (losing one costs a redo,
// never a wrong result) and are written once per file of a large batch, where a flush each
// would cost more than the batch.
bool ReplaceFileUnflushed(const std::string& path, const std::string& content, mode_t mode);
// Creates the folder and its missing parents (new ones with the given mode); true when the
// folder exists afterwards.
bool MakeFolders(const std::string& folder, mode_t mode);
// The folder part of a path, with a trailing '/' ("" when it has none).
std::string FolderOf(const std::string& path);
// The file-name part of a path.
std::string FileNameOf(const std::string& path);
// folder with a '/' appended unless it already ends in one; "" stays "".
std::string WithTrailingSlash(const std::string& folder);

// Copies everything from the descriptor `from`, read from offset 0, to the end of `to`: a shared
// extent (reflink) where the file system offers one, else an in-kernel copy, else read/write.
// Neither descriptor's file position is relied on. False on any failure (errno tells why).
bool CopyFileData(int from, int to);
// Flushes the whole file system that holds path to disk (one flush for many files written
// before it); false when it could not be flushed.
bool SyncFileSystemOf(const std::string& path);
// Makes the entries of a folder (created, renamed or removed names) durable.
bool SyncFolder(const std::string& folder);
// The system's text for an errno value ("No space left on device").
std::string SystemErrorText(int error);

}  // namespace korvel
