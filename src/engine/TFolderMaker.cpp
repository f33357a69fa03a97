#include "engine/TFolderMaker.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace korvel {
namespace {

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void TFolderMaker::RemoveEmpty(const std::vector<std::string>& created) {
  for (auto it = created.rbegin(); it != created.rend(); ++it) ::rmdir(it->c_str());
}

bool TFolderMaker::Ensure(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) return false;
  if (m_known.count(path) != 0) return true;
  // The usual case is a folder that exists or only lacks its last levels, so look upwards for
  // the nearest known or existing one and create downwards from there.
  std::vector<std::string> missing;
  std::string probe = path;
  for (;;) {
    if (m_known.count(probe) != 0 || IsFolder(probe)) break;
    missing.push_back(probe);
    const std::size_t slash = probe.rfind('/');
    if (slash == std::string::npos || slash == 0) break;
    probe.resize(slash);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0755) == 0) {
      m_created.push_back(*it);
    } else {
      const int error = errno;
      if (error != EEXIST || !IsFolder(*it)) {
        // A file in a folder's place is reported as what it is for the path: not a folder.
        errno = error == EEXIST ? ENOTDIR : error;
        return false;
      }
    }
    m_known.insert(*it);
  }
  m_known.insert(path);
  return true;
}

}  // namespace korvel
