/*
 * Builds the inputs of the engine's tests and reads back what a run left on disk. One TListedFile
 * can be turned into a list entry, a cached package and an installed file; the list and the
 * package name both take their digest from ListedDigest, so they agree for equal entries. The stat
 * helpers answer 0 on failure, so a test compares values without handling errors.
 */
#include "engine_test_support.h"

#include <stdlib.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/HashCalculator.h"

namespace korvel::test {

std::string ListedDigest(const TListedFile& file) {
  // With an override the list and the package name still agree, but the bytes no longer match
  // them.
  return file.MD5Override.empty() ? GetBufferMD5(file.Content.data(), file.Content.size())
                                  : file.MD5Override;
}

std::string ValidityListXml(const std::vector<TListedFile>& files) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ValidityCheck>\n"
      "  <Application><AppName>Demo</AppName><Version>2.0</Version></Application>\n"
      "  <ValidityData>\n";
  for (const auto& file : files) {
    // Values go in without XML escaping, so Extra can carry whole elements and names must not
    // contain markup characters.
    xml += "    <File Name=\"" + file.FileName + "\"><ServerPath>" + file.ServerPath +
           "</ServerPath><InstallPath>" + file.InstallPath + "</InstallPath><MD5>" +
           ListedDigest(file) + "</MD5><Size>" + std::to_string(file.Content.size()) +
           "</Size>" + file.Extra + "</File>\n";
  }
  return xml + "  </ValidityData>\n</ValidityCheck>\n";
}

void PutInCache(const std::string& cache, const TListedFile& file) {
  // FileName plays no part here: entries with equal folder and digest share one package.
  WriteTextFile(cache + file.InstallPath + ListedDigest(file) + ".PUT", file.Content);
}

void PutInstalled(const std::string& folder, const TListedFile& file) {
  WriteTextFile(folder + file.InstallPath + file.FileName, file.Content);
}

unsigned long InodeOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return static_cast<unsigned long>(info.st_ino);
}

unsigned ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  // The mask keeps the setuid, setgid and sticky bits, so a test notices them.
  return info.st_mode & 07777;
}

std::vector<std::string> FilesBelow(const std::filesystem::path& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  // A folder that does not exist gives an empty list.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file()) files.push_back(std::filesystem::relative(it->path(), folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TMemoryFolder::TMemoryFolder(const std::filesystem::path& other) {
  std::string pattern = "/dev/shm/korvel-test-XXXXXX";
  // mkdtemp writes the real name over the X characters in place.
  if (::mkdtemp(pattern.data()) == nullptr) return;
  struct stat made {};
  struct stat beside {};
  // Equal device numbers mean a link would work, so the folder is removed at once.
  if (::stat(pattern.c_str(), &made) == 0 && ::stat(other.c_str(), &beside) == 0 &&
      made.st_dev != beside.st_dev) {
    m_path = pattern;
  } else {
    ::rmdir(pattern.c_str());
  }
}

TMemoryFolder::~TMemoryFolder() {
  std::error_code ignored;
  if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
}

}  // namespace korvel::test
