#include "platform/KnownFolders.h"

#include "platform/FileIo.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace korvel {

namespace {

const char kSystemSharedCache[] = "/var/cache/korvel/";

std::mutex g_sharedCacheMutex;
std::string g_sharedCacheOverride;

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The XDG base-directory rule: a relative value is invalid and the default applies.
std::string XdgFolder(const char* variable, const char* homeRelative) {
  std::string value = Variable(variable);
  if (!value.empty() && value.front() == '/') return WithTrailingSlash(value);
  std::string home = Variable("HOME");
  if (home.empty() || home.front() != '/') return "";
  return WithTrailingSlash(home) + homeRelative;
}

bool IsWritableFolder(const std::string& folder) {
  struct stat info {};
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// The value of one assignment in user-dirs.dirs: a double-quoted shell word that is either
// "$HOME/..." or an absolute path. Anything else does not count.
std::string ParseUserDirValue(const std::string& raw, const std::string& home) {
  std::string value = raw;
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    std::string unquoted;
    for (size_t i = 1; i + 1 < value.size(); ++i) {
      if (value[i] == '\\' && i + 2 < value.size()) ++i;
      unquoted += value[i];
    }
    value = unquoted;
  }
  if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) {
    if (home.empty()) return "";
    std::string rest = value.substr(5);
    std::string base = home;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    value = base + rest;
  }
  if (value.empty() || value.front() != '/') return "";
  return value;
}

}  // namespace

std::string UserRoamingDataRoot() { return XdgFolder("XDG_DATA_HOME", ".local/share/"); }

std::string UserConfigRoot() { return XdgFolder("XDG_CONFIG_HOME", ".config/"); }

std::string UserCacheRoot() { return XdgFolder("XDG_CACHE_HOME", ".cache/"); }

std::string UserStateRoot() { return XdgFolder("XDG_STATE_HOME", ".local/state/"); }

std::string SharedCacheLocation() {
  std::string shared;
  {
    std::lock_guard<std::mutex> lock(g_sharedCacheMutex);
    shared = g_sharedCacheOverride;
  }
  if (shared.empty()) shared = WithTrailingSlash(Variable("KORVEL_TEST_SHARED_CACHE_ROOT"));
  if (shared.empty() || shared.front() != '/') shared = kSystemSharedCache;
  return shared;
}

std::string PerUserCacheRoot() {
  std::string user = UserCacheRoot();
  return user.empty() ? "" : user + "Korvel/";
}

std::string SharedCacheRoot() {
  const std::string shared = SharedCacheLocation();
  // Created world-readable only: other users may read what an administrator cached, but they
  // fall back to their own cache rather than write into a folder others use.
  if (!IsWritableFolder(shared)) MakeFolders(shared, 0755);
  if (IsWritableFolder(shared)) return shared;
  return PerUserCacheRoot();
}

bool IsTrustedFolderChain(const std::string& root, const std::string& below) {
  if (root.empty() || root.front() != '/') return false;
  std::string path = root;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::vector<std::string> steps = {path};
  std::istringstream parts(below);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty() || part == ".") continue;
    // Inside the chain ".." would step back over a folder already judged; nobody needs it.
    if (part == "..") return false;
    path = (path == "/" ? "" : path) + "/" + part;
    steps.push_back(path);
  }
  const uid_t self = ::geteuid();
  for (const std::string& step : steps) {
    struct stat info {};
    if (::lstat(step.c_str(), &info) != 0) {
      // What does not exist yet is made by whoever uses the chain, and then it is theirs.
      return errno == ENOENT;
    }
    // lstat: a link is not a folder, so nobody can point a step somewhere else.
    if (!S_ISDIR(info.st_mode)) return false;
    if (info.st_uid != self && info.st_uid != 0) return false;
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
  }
  return true;
}

void SetSharedCacheRootForTesting(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_sharedCacheMutex);
  g_sharedCacheOverride = WithTrailingSlash(folder);
}

std::string DocumentsFolder() {
  std::string home = Variable("HOME");
  if (!home.empty() && home.front() != '/') home.clear();
  std::string configRoot = UserConfigRoot();
  std::string content;
  if (!configRoot.empty() && ReadWholeFile(configRoot + "user-dirs.dirs", content)) {
    std::istringstream lines(content);
    std::string line;
    std::string found;
    while (std::getline(lines, line)) {
      size_t start = line.find_first_not_of(" \t");
      if (start == std::string::npos || line[start] == '#') continue;
      line = line.substr(start);
      const std::string prefix = "XDG_DOCUMENTS_DIR=";
      if (line.rfind(prefix, 0) != 0) continue;
      std::string raw = line.substr(prefix.size());
      while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\r')) {
        raw.pop_back();
      }
      found = ParseUserDirValue(raw, home);  // the last assignment wins, as in the shell
    }
    if (!found.empty()) return WithTrailingSlash(found);
  }
  if (home.empty()) return "";
  return WithTrailingSlash(home) + "Documents/";
}

std::string PrivateTempFolder() {
  std::string base = Variable("TMPDIR");
  if (base.empty() || base.front() != '/') base = "/tmp";
  const uid_t uid = ::getuid();
  std::string folder = WithTrailingSlash(base) + "korvel-" + std::to_string(uid);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "";
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return "";
  if (!S_ISDIR(info.st_mode) || info.st_uid != uid || (info.st_mode & 077) != 0) return "";
  return folder + "/";
}

int CreateExclusiveFile(const std::string& folder, const std::string& name, std::string& createdPath) {
  createdPath.clear();
  if (folder.empty() || name.empty() || name == "." || name == ".." ||
      name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
    return -1;
  }
  std::string path = WithTrailingSlash(folder) + name;
  // O_EXCL also refuses a dangling link of that name, so nothing planted can redirect the file.
  int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  createdPath = path;
  return fd;
}

std::string ExecutablePath() {
  char buffer[PATH_MAX + 1];
  ssize_t length = ::readlink("/proc/self/exe", buffer, PATH_MAX);
  if (length <= 0) return "";
  return std::string(buffer, static_cast<size_t>(length));
}

std::string ExecutableFolder() { return FolderOf(ExecutablePath()); }

}  // namespace korvel
