#include "catalogue/TKorvelApplication.h"

#include "catalogue/SafePaths.h"
#include "catalogue/VersionNumbers.h"
#include "config/RegistryAccess.h"
#include "platform/FileVersion.h"
#include "platform/ProcessSnapshot.h"
#include "workers/TTaskControl.h"

#include <filesystem>

namespace korvel {

namespace {

bool IsNameSeparator(char c) {
  return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<std::unique_ptr<TFileCheck>> CopyRows(
    const std::vector<std::unique_ptr<TFileCheck>>& rows) {
  std::vector<std::unique_ptr<TFileCheck>> copy;
  copy.reserve(rows.size());
  for (const auto& row : rows) {
    auto item = std::make_unique<TFileCheck>();
    item->CopyFrom(*row);
    copy.push_back(std::move(item));
  }
  return copy;
}

// The version note of the program at path, else the version the client recorded when it
// installed it: a script or an unmarked program carries no version of its own. The store is a
// text file its owner can edit, so only dotted numbers count. A record outlives a folder removed
// by hand or a program deleted from it; neither is an installation any more.
std::string ProgramVersion(const std::string& path, const std::string& recordedVersion) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::exists(path, ec)) return kNoVersion;
  const std::string noted = GetFileVersionString(path);
  if (noted != kNoVersion) return noted;
  return NormaliseDottedVersion(recordedVersion);
}

}  // namespace

TKorvelApplication::TKorvelApplication() = default;
TKorvelApplication::~TKorvelApplication() = default;

int TKorvelApplication::VersionCount() const { return static_cast<int>(Versions.size()); }

TVersion* TKorvelApplication::Items(int index) const {
  return Versions.at(static_cast<size_t>(index)).get();
}

TVersion* TKorvelApplication::GetVersionByValue(const std::string& value) const {
  for (const auto& version : Versions) {
    if (CompareVersions(version->Value, value) == vcEqual) return version.get();
  }
  return nullptr;
}

std::vector<TVersion*> TKorvelApplication::SortedVersionList() const {
  std::vector<TVersion*> sorted;
  sorted.reserve(Versions.size());
  // Comparing dotted values by field and undotted ones as text is not a strict weak order
  // when a catalogue mixes both ("2", "3.0", "10.0" form a cycle), and std::sort may then run
  // past the range. An insertion sort stays in bounds whatever the comparison says.
  for (const auto& version : Versions) {
    sorted.push_back(version.get());
    for (size_t i = sorted.size() - 1;
         i > 0 && CompareVersions(sorted[i - 1]->Value, sorted[i]->Value) == vcFirstIsNewer; --i) {
      std::swap(sorted[i - 1], sorted[i]);
    }
  }
  return sorted;
}

std::string TKorvelApplication::LatestVersionFromXml() const {
  const std::vector<TVersion*> sorted = SortedVersionList();
  return sorted.empty() ? std::string(kNoVersion) : sorted.back()->Value;
}

std::string TKorvelApplication::InstalledProcessPath() const {
  std::string recordedVersion;
  return FindInstallation(recordedVersion);
}

std::string TKorvelApplication::FindInstallation(std::string& recordedVersion) const {
  recordedVersion.clear();
  for (const std::string& name : ProcessList) {
    // The names come from a server's catalogue; one with a separator or ".." would point the
    // installation folder somewhere else entirely.
    if (!IsSafeFileName(name)) continue;
    const TAppPathsRecord record = ReadAppPathsRecord(RegistrySetup, name);
    std::error_code ec;
    if (!record.Folder.empty() && std::filesystem::is_directory(record.Folder, ec)) {
      recordedVersion = record.Version;
      return record.Folder + name;
    }
  }
  return "";
}

std::string TKorvelApplication::InstalledFilesLocation() const {
  const std::string path = InstalledProcessPath();
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string TKorvelApplication::InstalledVersion() const {
  std::string recordedVersion;
  const std::string path = FindInstallation(recordedVersion);
  return ProgramVersion(path, recordedVersion);
}

std::string TKorvelApplication::VersionInFolder(const std::string& folder) const {
  if (folder.empty()) return kNoVersion;
  const std::string wanted = folder.back() == '/' ? folder : folder + '/';
  for (const std::string& name : ProcessList) {
    if (!IsSafeFileName(name)) continue;
    std::error_code ec;
    if (!std::filesystem::exists(wanted + name, ec)) continue;
    // A record names one folder; the version it keeps says nothing about a copy elsewhere.
    const TAppPathsRecord record = ReadAppPathsRecord(RegistrySetup, name);
    const bool recordedHere =
        !record.Folder.empty() && std::filesystem::equivalent(record.Folder, wanted, ec);
    return ProgramVersion(wanted + name, recordedHere ? record.Version : std::string());
  }
  return kNoVersion;
}

bool TKorvelApplication::IsInstalled() const {
  return CompareVersions(InstalledVersion(), kNoVersion) != vcEqual;
}

std::string TKorvelApplication::LatestVersion() const {
  const std::string listed = LatestVersionFromXml();
  const std::string installed = InstalledVersion();
  const bool isInstalled = CompareVersions(installed, kNoVersion) != vcEqual;
  if (isInstalled && CompareVersions(listed, installed) != vcFirstIsNewer) return installed;
  return listed;
}

bool TKorvelApplication::HasRunningProcess(std::string& processName) const {
  processName.clear();
  const std::string path = InstalledProcessPath();
  if (path.empty()) return false;
  const std::string fileName = std::filesystem::path(path).filename().string();
  if (!IsProcessRunning(fileName)) return false;
  processName = fileName;
  return true;
}

void TKorvelApplication::SetProcess(const std::string& text) {
  ProcessList.clear();
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && IsNameSeparator(text[pos]) && text[pos] != ',') ++pos;
    if (pos >= text.size()) break;
    std::string name;
    if (text[pos] == '"') {
      ++pos;
      while (pos < text.size()) {
        if (text[pos] == '"') {
          // A doubled quote inside quotes stands for one quote character.
          if (pos + 1 < text.size() && text[pos + 1] == '"') {
            name += '"';
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        name += text[pos++];
      }
    }
    while (pos < text.size() && !IsNameSeparator(text[pos])) name += text[pos++];
    while (pos < text.size() && IsNameSeparator(text[pos]) && text[pos] != ',') ++pos;
    if (pos < text.size() && text[pos] == ',') ++pos;
    // Empty entries (two commas in a row) name no executable.
    if (!name.empty()) ProcessList.push_back(name);
  }
}

void TKorvelApplication::SaveValidationResult(
    const std::vector<std::unique_ptr<TFileCheck>>& wrongFiles,
    const std::vector<std::unique_ptr<TFileCheck>>& foundFiles,
    const std::vector<std::unique_ptr<TFileCheck>>& missingFiles) {
  // Copy before replacing: a caller may hand in this application's own lists.
  auto wrong = CopyRows(wrongFiles);
  auto found = CopyRows(foundFiles);
  auto missing = CopyRows(missingFiles);
  CleanValidationResult();
  WrongFileList = std::move(wrong);
  FoundFileList = std::move(found);
  MissingFileList = std::move(missing);
}

void TKorvelApplication::CleanValidationResult() {
  FoundFileList.clear();
  WrongFileList.clear();
  MissingFileList.clear();
}

void TKorvelApplication::CancelRunningTasks() {
  for (const auto* task : {&DownloadFilesTask, &InstallUpdateTask, &ValidationTask}) {
    if (*task) (*task)->Cancel();
  }
}

void TKorvelApplication::TerminateRunningTasks() {
  for (auto* task :
       {&DownloadFilesTask, &InstallUpdateTask, &ValidationTask, &ViewVersionChangeTask}) {
    if (*task) {
      (*task)->Terminate();
      task->reset();
    }
  }
}

}  // namespace korvel
