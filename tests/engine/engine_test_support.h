// Building installations, package caches and validity lists for the engine's tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/TestEnvironment.h"

namespace korvel::test {

// One file of a version: where it goes, what it holds; md5Override replaces the true digest
// in the list when set, and extra elements (such as "<Mode>755</Mode>") go into its entry.
struct TListedFile {
  std::string InstallPath;  // relative folder with trailing '/', or empty
  std::string FileName;
  std::string Content;
  std::string MD5Override{};
  std::string ServerPath = "pkg/";
  std::string Extra{};
};

// The digest the list gives for the file.
std::string ListedDigest(const TListedFile& file);

// The text of a validity list naming the files.
std::string ValidityListXml(const std::vector<TListedFile>& files);

// Writes the file's package into cache/<InstallPath><digest>.PUT (cache ends with '/').
void PutInCache(const std::string& cache, const TListedFile& file);

// Writes the file into folder/<InstallPath><FileName> (folder ends with '/').
void PutInstalled(const std::string& folder, const TListedFile& file);

// The inode number of a path (a file replaced by rename gets a new one); 0 when missing.
unsigned long InodeOf(const std::filesystem::path& path);

// Permission bits of a path.
unsigned ModeOf(const std::filesystem::path& path);

// Every regular file below folder, as paths relative to it, sorted.
std::vector<std::string> FilesBelow(const std::filesystem::path& folder);

// A new folder in /dev/shm, removed with everything in it at the end: a file system of its own
// where the machine has one, so that a hard link from the test's folder into it is refused.
// Path() is empty when it could not be made, and when it is on the same file system as other.
class TMemoryFolder {
 public:
  explicit TMemoryFolder(const std::filesystem::path& other);
  ~TMemoryFolder();
  TMemoryFolder(const TMemoryFolder&) = delete;
  TMemoryFolder& operator=(const TMemoryFolder&) = delete;
  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

}  // namespace korvel::test
