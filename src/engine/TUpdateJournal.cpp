/*
 * Keeps a text journal of one update in its roll-back folder, so that an update cut short can
 * later be finished or undone. Write stores the lists of touched paths with a state, and Read
 * rebuilds them, refusing the whole journal when a line or path does not fit. FinishJournal then
 * goes by that state: a committed update is carried forward by Complete, any other is taken back
 * by RollBack. The journal is removed only after that work is synced, so a second interruption
 * finds it again and repeats the steps.
 */
#include "engine/TUpdateJournal.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "catalogue/SafePaths.h"
#include "common/FileUtils.h"
#include "common/KvlLogging.h"
#include "platform/FileIo.h"

namespace korvel {
namespace {

constexpr const char* kHeader = "KORVEL-UPDATE-JOURNAL 1";
constexpr const char* kStoredListName = "ValidityCheck.xml";

// Keeps a value on one line and in one field, since tab and newline separate fields and lines. The
// backslash is doubled, so a real backslash before an n is not read back as a newline.
std::string Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    // Any character other than n or t stands for itself, which turns a doubled backslash back into
    // one.
    out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
  }
  return out;
}

// A path below the installation as this program wrote it: relative, no "..", no root.
bool IsSafeRelativeFile(const std::string& path) {
  if (path.empty() || path.back() == '/') return false;
  const std::size_t slash = path.rfind('/');
  // The folder part keeps its slash: "lib/a.so" gives "lib/" and "a.so", while "a.so" gives an
  // empty folder.
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return path.find('\\') == std::string::npos && IsSafeRelativeFolder(folder) && IsSafeFileName(name);
}

bool IsSafeRelativeDir(const std::string& path) {
  return !path.empty() && path.find('\\') == std::string::npos && IsSafeRelativeFolder(path + "/");
}

void AddLines(std::string& text, const char* key, const std::vector<std::string>& values) {
  for (const auto& value : values) {
    text += key;
    text += '\t';
    text += Escape(value);
    text += '\n';
  }
}

// The length of the lines, escapes aside: a journal of tens of thousands of files is then
// built without the copies of a growing text.
std::size_t LinesLength(const std::vector<std::string>& values) {
  std::size_t length = 0;
  // Three more for the key letter, the tab and the newline: "bin/a" counts as 8.
  for (const auto& value : values) length += value.size() + 3;
  return length;
}

void DeleteOurFile(const std::string& path) {
  try {
    DeleteFileGuarded(path);
  } catch (const std::exception&) {
    // A file the guard refuses stays where it is; the rest is still dealt with.
  }
}

bool RollBack(const TUpdateJournal& journal, const std::string& rollBackDir) {
  bool complete = true;
  // A listed file without a regular backup is passed over. A failed copy marks the result
  // incomplete, but the remaining files are still put back.
  for (const auto& relative : journal.Replaced) {
    const std::string backup = rollBackDir + relative;
    if (IsRegularFileNotLink(backup) && !CopyFileTo(backup, journal.Root + relative, false)) {
      LogInfo("Could not put back " + journal.Root + relative);
      complete = false;
    }
  }
  for (const auto& relative : journal.Added) DeleteOurFile(journal.Root + relative);
  for (const auto& relative : journal.Temporaries) ::unlink((journal.Root + relative).c_str());
  // Runs after the files are gone, since rmdir needs empty folders, and backwards, so that with
  // "a" listed before "a/b" the inner one goes first.
  for (auto it = journal.CreatedFolders.rbegin(); it != journal.CreatedFolders.rend(); ++it) {
    ::rmdir((journal.Root + *it).c_str());  // only while empty: a folder with other files stays
  }
  if (!journal.NewList.empty()) ::unlink(journal.NewList.c_str());
  return complete;
}

void Complete(const TUpdateJournal& journal) {
  for (const auto& relative : journal.Temporaries) ::unlink((journal.Root + relative).c_str());
  for (const auto& relative : journal.Obsolete) DeleteOurFile(journal.Root + relative);
  // The new list may already be in place from an earlier, interrupted pass; then there is nothing
  // left to rename.
  if (!journal.NewList.empty() && IsRegularFileNotLink(journal.NewList)) {
    ::rename(journal.NewList.c_str(), journal.StoredList.c_str());
  }
}

}  // namespace

bool TUpdateJournal::Write(const std::string& rollBackDir) const {
  std::string text;
  text.reserve(512 + Root.size() + NewList.size() + StoredList.size() + LinesLength(Replaced) +
               LinesLength(Added) + LinesLength(Temporaries) + LinesLength(Obsolete) +
               LinesLength(CreatedFolders));
  text += kHeader;
  text += '\n';
  text += "root\t" + Escape(Root) + "\n";
  text += std::string("state\t") + (Committed ? "committed" : "changing") + "\n";
  // Both list lines are written or neither, because Read checks the pair together.
  if (!NewList.empty()) text += "newlist\t" + Escape(NewList) + "\nstoredlist\t" + Escape(StoredList) + "\n";
  // Read knows these same letters and refuses the whole journal on an unknown one, so a new key
  // must be added there too.
  AddLines(text, "R", Replaced);
  AddLines(text, "A", Added);
  AddLines(text, "T", Temporaries);
  AddLines(text, "D", Obsolete);
  AddLines(text, "F", CreatedFolders);
  // False can also mean that the journal is in place but its folder could not be synced.
  return WriteFileAtomically(rollBackDir + kUpdateJournalName, text, 0600) && SyncFolder(rollBackDir);
}

// Starts from an empty journal. After false the fields may be partly filled and must not be acted
// on.
bool TUpdateJournal::Read(const std::string& rollBackDir) {
  *this = TUpdateJournal();
  std::string content;
  if (!ReadWholeFile(rollBackDir + kUpdateJournalName, content)) return false;
  std::size_t start = 0;
  bool headerSeen = false;
  bool stateSeen = false;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    // A journal is written whole and renamed into place; a line without its end is damage.
    if (end == std::string::npos) return false;
    const std::string line = content.substr(start, end - start);
    start = end + 1;
    if (!headerSeen) {
      if (line != kHeader) return false;
      headerSeen = true;
      continue;
    }
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) return false;
    const std::string key = line.substr(0, tab);
    const std::string value = Unescape(line.substr(tab + 1));
    if (key == "root") {
      Root = value;
    } else if (key == "state") {
      // The state decides between finishing and undoing, so no other word is accepted.
      if (value != "committed" && value != "changing") return false;
      Committed = value == "committed";
      stateSeen = true;
    } else if (key == "newlist") {
      NewList = value;
    } else if (key == "storedlist") {
      StoredList = value;
    } else if (key == "F") {
      if (!IsSafeRelativeDir(value)) return false;
      CreatedFolders.push_back(value);
    } else {
      if (!IsSafeRelativeFile(value)) return false;
      if (key == "R") {
        Replaced.push_back(value);
      } else if (key == "A") {
        Added.push_back(value);
      } else if (key == "T") {
        Temporaries.push_back(value);
      } else if (key == "D") {
        Obsolete.push_back(value);
      } else {
        return false;
      }
    }
  }
  // Paths are appended to Root directly, hence the closing slash: "/opt/app/" passes, while "/",
  // "opt/app/" and "/opt/../etc/" are refused.
  if (!headerSeen || !stateSeen || Root.size() < 2 || Root.front() != '/' || Root.back() != '/' ||
      Root.find("/../") != std::string::npos) {
    return false;
  }
  // The stored list is only ever renamed within its own folder, under its one name.
  if (!NewList.empty() &&
      (FolderOf(NewList) != FolderOf(StoredList) || FileNameOf(StoredList) != kStoredListName ||
       NewList.front() != '/' || NewList.find("/../") != std::string::npos)) {
    return false;
  }
  return true;
}

// False as well when there was no journal to unlink.
bool TUpdateJournal::Remove(const std::string& rollBackDir) {
  if (::unlink((rollBackDir + kUpdateJournalName).c_str()) != 0) return false;
  return SyncFolder(rollBackDir);
}

namespace {

// Deals with the folder's journal; `journal` then holds what it said.
TRecovery FinishJournal(const std::string& rollBackDir, TUpdateJournal& journal) {
  const std::string path = rollBackDir + kUpdateJournalName;
  if (!IsRegularFileNotLink(path)) return TRecovery::NoJournal;
  if (!journal.Read(rollBackDir)) {
    // Nothing in it can be trusted to act on; keeping it would only repeat this every start.
    LogInfo("Ignoring a damaged update journal: " + path);
    TUpdateJournal::Remove(rollBackDir);
    return TRecovery::NoJournal;
  }
  bool complete = true;
  if (journal.Committed) {
    Complete(journal);
  } else {
    complete = RollBack(journal, rollBackDir);
  }
  // Must come before the removal: were the journal gone first, a power loss could drop the changes
  // with nothing left to repeat them from.
  SyncFileSystemOf(journal.Root);
  TUpdateJournal::Remove(rollBackDir);
  // Incomplete comes only from a roll-back that could not copy a file back.
  return complete ? TRecovery::Finished : TRecovery::Incomplete;
}

}  // namespace

// The folder must end with a slash, as file names are appended to it directly.
TRecovery FinishInterruptedUpdate(const std::string& rollBackDir) {
  TUpdateJournal journal;
  return FinishJournal(rollBackDir, journal);
}

// Handles the given folder itself, then its direct subfolders. Returns the Root of each journal
// acted on, including those left incomplete.
std::vector<std::string> FinishInterruptedUpdates(const std::string& rollBackRoot) {
  std::vector<std::string> roots;
  auto finish = [&](const std::string& folder) {
    TUpdateJournal journal;
    if (FinishJournal(folder, journal) != TRecovery::NoJournal) roots.push_back(journal.Root);
  };
  finish(rollBackRoot);
  DIR* dir = ::opendir(rollBackRoot.c_str());
  if (dir == nullptr) return roots;
  std::vector<std::string> folders;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    const std::string folder = rollBackRoot + name;
    // lstat does not follow links, so a link to a folder is not entered.
    if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) folders.push_back(folder + "/");
  }
  ::closedir(dir);
  // readdir promises no order; sorting makes the order of work and of the result repeatable.
  std::sort(folders.begin(), folders.end());
  for (const auto& folder : folders) finish(folder);
  return roots;
}

}  // namespace korvel
