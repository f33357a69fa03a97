/*
 * Walks a folder tree with an explicit stack of open directory searches in place of recursion.
 * Opening a folder pushes up to two searches, one for subfolders to descend into and one for
 * entries to report, and their order on the stack decides which runs first. A search on the stack
 * already stands on a match, so Next copies the top entry into the shared result, advances that
 * search, then reports the entry or opens the folder. Searches use the path as stored on disk;
 * lower-casing touches just the reported texts.
 */
#include "common/PathWalker.h"

#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <fnmatch.h>

#include "common/StringUtils.h"

namespace korvel {

namespace {

bool IsDotEntry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// The start folder as the full-path function would give it: absolute, "." and ".." resolved
// by name, ending in '/'. Empty when there is no folder to start from.
std::string FullFolderPath(const std::string& startPath) {
  const std::string trimmed = TrimBlanks(startPath);
  // An empty start must not silently become the current or the root folder: callers delete
  // whole trees with this walker.
  if (trimmed.empty() || trimmed.size() > 4096) return std::string();
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(trimmed, error);
  if (error) return std::string();
  std::string text = full.lexically_normal().string();
  // Normalizing "/a/b/.." already leaves "/a/", while "/a/b" still needs its slash; later code
  // appends entry names directly to this text.
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

}  // namespace

TPathWalker::TPathWalker(const std::string& startPath) : TPathWalker(startPath, TPWOptions()) {}

// "*.*" is taken as "*" because fnmatch would otherwise demand a dot and miss names such as
// "README". An unusable start folder leaves both paths empty, and the first Next then returns
// false.
TPathWalker::TPathWalker(const std::string& startPath, TPWOptions options, const std::string& filter)
    : FNonRecursive(options.Contains(pwoNonRecursive)),
      FFilesFirst(options.Contains(pwoFilesFirst)),
      FPreserveCase(options.Contains(pwoPreserveCase)),
      FIgnoreDirs(options.Contains(pwoIgnoreDirs)),
      FFilter(filter.empty() || filter == "*.*" ? "*" : filter) {
  FPWResult = std::make_unique<TPWResult>();
  FDiskStartPath = FullFolderPath(startPath);
  FStartPath = ApplyCase(FDiskStartPath);
}

// Searches that run out are closed as they leave the stack, so this closes those still open when a
// walk is dropped early.
TPathWalker::~TPathWalker() {
  for (auto& search : FSearchStack) {
    if (search->SearchRec != nullptr) ::closedir(search->SearchRec);
  }
}

std::string TPathWalker::ApplyCase(const std::string& text) const {
  return FPreserveCase ? text : LowerAscii(text);
}

bool TPathWalker::FindNextMatch(TSearchCommand& search) {
  for (;;) {
    const dirent* entry = ::readdir(search.SearchRec);
    if (entry == nullptr) return false;
    if (IsDotEntry(entry->d_name)) continue;
    // Subfolder searches need only folders; skip the rest without asking for their details.
    if (search.SearchType == stSubdirs && entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) {
      continue;
    }
    struct stat info {};
    // Links are not followed: a link to a folder elsewhere must never pull that folder's
    // contents into a walk that may be deleting this tree.
    if (::fstatat(::dirfd(search.SearchRec), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;  // gone meanwhile
    }
    const bool isDirectory = S_ISDIR(info.st_mode);
    if (search.SearchType == stSubdirs) {
      if (!isDirectory) continue;
    } else {
      if (FIgnoreDirs && isDirectory) continue;
      // The filter is applied to reported entries and not to subfolder searches, so "*.xml" still
      // finds files inside a folder named "data". Without FNM_PERIOD, "*" also matches names that
      // begin with a dot.
      if (::fnmatch(FFilter.c_str(), entry->d_name, FNM_CASEFOLD) != 0) continue;
    }
    // The name is copied because the next readdir on this stream may overwrite the entry. The
    // details are those at this moment, which can be well before Next reports the entry.
    search.EntryName = entry->d_name;
    search.EntryStat = info;
    return true;
  }
}

// Leaves the search open and standing on its first match, or closed with a null SearchRec; a
// folder without matches and one that cannot be opened both give false.
bool TPathWalker::StartSearch(TSearchCommand& search) {
  search.SearchRec = ::opendir(search.Path.c_str());
  if (search.SearchRec == nullptr) return false;
  if (FindNextMatch(search)) return true;
  ::closedir(search.SearchRec);
  search.SearchRec = nullptr;
  return false;
}

void TPathWalker::PushDirectory(const std::string& folder) {
  std::unique_ptr<TSearchCommand> subdirs;
  if (!FNonRecursive) {
    subdirs = std::make_unique<TSearchCommand>();
    subdirs->Path = folder;
    subdirs->SearchType = stSubdirs;
    if (!StartSearch(*subdirs)) subdirs.reset();
  }
  auto files = std::make_unique<TSearchCommand>();
  files->Path = folder;
  files->SearchType = stFiles;
  if (!StartSearch(*files)) files.reset();
  // The search on top runs first: subfolders first unless files are wanted first.
  std::unique_ptr<TSearchCommand>& lower = FFilesFirst ? subdirs : files;
  std::unique_ptr<TSearchCommand>& upper = FFilesFirst ? files : subdirs;
  // With the default order and a tree a/x, the subfolder search for "a" lies on top, so x is
  // reported before the files search below it reports a itself.
  if (lower) FSearchStack.push_back(std::move(lower));
  if (upper) FSearchStack.push_back(std::move(upper));
}

void TPathWalker::InitializeFromSearch(const TSearchCommand& search) {
  TPWResult& result = *FPWResult;
  const struct stat& info = search.EntryStat;
  result.m_directory = S_ISDIR(info.st_mode);
  // Folder paths grow by appending to FDiskStartPath, so cutting its length is enough: start "/t/"
  // and path "/t/a/" give "a/", and the start folder itself gives an empty text.
  const std::string relativePath = search.Path.substr(FDiskStartPath.size());
  result.m_path = ApplyCase(search.Path);
  result.m_relativePath = ApplyCase(relativePath);
  result.m_fileName = ApplyCase(search.EntryName);
  result.m_extension = ApplyCase(ExtractFileExt(search.EntryName));
  const std::string folderMark = result.m_directory ? "/" : "";
  result.m_name = result.m_path + result.m_fileName + folderMark;
  result.m_relativeName = result.m_relativePath + result.m_fileName + folderMark;
  result.m_searchType = search.SearchType;
  result.m_size = result.m_directory ? 0 : static_cast<std::int64_t>(info.st_size);
  result.m_time = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
  result.m_readOnly = (info.st_mode & S_IWUSR) == 0;
  result.m_hidden = !search.EntryName.empty() && search.EntryName[0] == '.';
  result.m_archive = S_ISREG(info.st_mode);
  result.m_sysFile = !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode);
}

// Keeps the rule that a stacked search has a current entry: one without a further match is closed
// and removed at once.
void TPathWalker::AdvanceTopSearch() {
  TSearchCommand& top = *FSearchStack.back();
  if (FindNextMatch(top)) return;
  ::closedir(top.SearchRec);
  FSearchStack.pop_back();
}

bool TPathWalker::Next() {
  if (FFinished) return false;
  if (!FStarted) {
    FStarted = true;
    if (!FDiskStartPath.empty()) PushDirectory(FDiskStartPath);
  }
  while (!FSearchStack.empty()) {
    const TSearchCommand& top = *FSearchStack.back();
    InitializeFromSearch(top);
    // Type and folder path are copied first, since AdvanceTopSearch may destroy the search that
    // top refers to. Advancing must also come before PushDirectory, which puts other searches on
    // top.
    const TSearchType searchType = top.SearchType;
    const std::string folder = top.Path + top.EntryName + "/";
    AdvanceTopSearch();
    if (searchType == stSubdirs) {
      PushDirectory(folder);
      continue;
    }
    return true;
  }
  FFinished = true;
  return false;
}

}  // namespace korvel
