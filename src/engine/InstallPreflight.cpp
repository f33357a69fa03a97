/*
 * Predicts whether an installation can be written, without changing anything on disk.
 * CheckRoomAndRights compares the new list with the files on disk and the list of the previous
 * installation, and gathers the folders and byte counts of what differs. It probes write access
 * first, then sums the bytes per file system in TDemands and compares each sum with the free
 * space. Folders that do not exist yet are judged by their nearest existing parent throughout. The
 * first obstacle found becomes the returned text.
 */
#include "engine/InstallPreflight.h"

#include <map>
#include <set>
#include <unordered_map>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "common/ByteSizeText.h"
#include "common/FormatText.h"
#include "common/KvlLogging.h"
#include "common/MessageTexts.h"
#include "engine/HashCalculator.h"
#include "engine/ValidationTool.h"
#include "platform/FileIo.h"

#include <cerrno>

namespace korvel {
namespace {

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// What one file system has to take, and the folder it is named by in a refusal.
struct TDemand {
  std::string Folder;
  std::uint64_t Bytes = 0;
};

// Sums bytes by device number, so that folders sharing a file system are checked against its free
// space together: 60 MB for the installation and 50 MB for the cache fail on one disk with 100 MB
// free, though each alone would fit.
class TDemands {
 public:
  void Add(const std::string& folder, std::uint64_t bytes) {
    if (bytes == 0) return;
    const std::string existing = NearestExistingFolder(folder);
    struct stat info {};
    if (::stat(existing.c_str(), &info) != 0) return;
    TDemand& demand = m_byDevice[info.st_dev];
    // The first folder added names the file system, so the order of the Add calls decides which
    // folder a refusal mentions.
    if (demand.Folder.empty()) demand.Folder = folder;
    demand.Bytes += bytes;
  }
  const std::map<dev_t, TDemand>& All() const { return m_byDevice; }

 private:
  std::map<dev_t, TDemand> m_byDevice;
};

// A failed stat counts as different devices, which makes the caller reserve room for roll-back
// copies rather than leave it out.
bool SameDevice(const std::string& left, const std::string& right) {
  struct stat a {};
  struct stat b {};
  return ::stat(NearestExistingFolder(left).c_str(), &a) == 0 &&
         ::stat(NearestExistingFolder(right).c_str(), &b) == 0 && a.st_dev == b.st_dev;
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

TFileSystemProbe TFileSystemProbe::System() {
  TFileSystemProbe probe;
  probe.FreeBytes = [](const std::string& path) -> std::optional<std::uint64_t> {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 bytes are 4,096,000 bytes.
    return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
  };
  probe.FolderWriteError = [](const std::string& folder) {
    // Adding or removing entries in a folder takes both write and search permission. euidaccess
    // judges by the effective user, where access would use the real one.
    return ::euidaccess(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
  };
  return probe;
}

std::string NearestExistingFolder(const std::string& folder) {
  std::string path = WithoutTrailingSlash(folder);
  // "/opt/app/new/" is tried as "/opt/app/new", then "/opt/app", then "/opt", then "/". A relative
  // name without any slash also ends at "/".
  while (!path.empty() && path != "/" && !IsFolder(path)) {
    const auto slash = path.find_last_of('/');
    path = slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
  }
  return path.empty() ? std::string("/") : path;
}

// NewList must not be null; InstalledList and Downloads may be. Without InstalledList no file can
// be recognised as unchanged, so the full listed size of every entry is counted.
std::string CheckRoomAndRights(const TPreflightRequest& request, const TFileSystemProbe& probe) {
  std::unordered_map<std::string, const TValidityData*> installed;
  if (request.InstalledList != nullptr) {
    for (const auto& entry : request.InstalledList->ValidityData) {
      installed.emplace(entry->InstallPath + entry->FileName, entry.get());
    }
  }
  // A roll-back copy on the installation's own file system is a second name of the replaced
  // file and costs no room.
  const bool rollBackIsLink = SameDevice(request.RollBackPath, request.RootPath);
  TDemands demands;
  std::set<std::string> changedFolders;
  std::uint64_t newBytes = 0;
  std::uint64_t rollBackBytes = 0;
  for (const auto& entry : request.NewList->ValidityData) {
    const std::string relative = entry->InstallPath + entry->FileName;
    struct stat info {};
    // lstat looks at a symbolic link itself, not its target. A link is therefore no regular file:
    // its entry counts as new and adds no roll-back bytes.
    const bool present = ::lstat((request.RootPath + relative).c_str(), &info) == 0;
    if (present && S_ISREG(info.st_mode) &&
        static_cast<std::uint64_t>(info.st_size) == ListedBytesOf(*entry)) {
      const auto before = installed.find(relative);
      // Both the size on disk and the old list's digest must agree with the new entry before the
      // file is skipped.
      if (before != installed.end() && SameDigest(before->second->MD5, entry->MD5)) continue;
    }
    // The full new size counts, not the growth, because old and new file exist together for a
    // while. Replacing 30 MB by 40 MB needs 40 MB here, plus 30 MB for roll-back when that lies on
    // another file system.
    newBytes += ListedBytesOf(*entry);
    if (present && S_ISREG(info.st_mode) && !rollBackIsLink)
      rollBackBytes += static_cast<std::uint64_t>(info.st_size);
    // The set reduces many files in one folder to a single write probe.
    changedFolders.insert(NearestExistingFolder(request.RootPath + entry->InstallPath));
  }
  for (const std::string& folder : changedFolders) {
    if (const int error = probe.FolderWriteError(folder); error != 0) {
      LogInfoFmt("Cannot write %s: %s", folder, SystemErrorText(error));
      return FormatText(MessageTexts().FolderNotWritable.c_str(), folder, SystemErrorText(error));
    }
  }
  demands.Add(request.RootPath, newBytes);
  demands.Add(request.RollBackPath, rollBackBytes);
  if (request.Downloads != nullptr) {
    std::uint64_t downloadBytes = 0;
    for (const TPackageFile& file : *request.Downloads) downloadBytes += ListedBytesOf(*file);
    demands.Add(request.CachePath, downloadBytes);
  }
  for (const auto& [device, demand] : demands.All()) {
    const std::optional<std::uint64_t> free = probe.FreeBytes(NearestExistingFolder(demand.Folder));
    LogInfoFmt("%s needs %s on the file system of %s, %s free", request.RootPath,
               ByteSizeText(demand.Bytes), demand.Folder,
               free ? ByteSizeText(*free) : std::string("unknown"));
    // An exact fit passes; only a demand larger than the free space refuses.
    if (free && *free < demand.Bytes) {
      return FormatText(MessageTexts().NotEnoughSpace.c_str(), WithoutTrailingSlash(demand.Folder),
                        ByteSizeText(demand.Bytes), ByteSizeText(*free));
    }
  }
  return std::string();
}

}  // namespace korvel
