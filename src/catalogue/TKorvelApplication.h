// One application of a catalogue: its versions, where it is installed and its running work.
#pragma once

#include "catalogue/TAppFrameLink.h"
#include "catalogue/TFileCheck.h"
#include "catalogue/TVersion.h"
#include "config/TCredentials.h"

#include <memory>
#include <string>
#include <vector>

namespace korvel {

class TTaskControl;

class TKorvelApplication {
 public:
  std::string Name;                                 // matched everywhere with SameTextTrimmed
  std::string Description;                          // defaults to Name
  std::vector<std::unique_ptr<TVersion>> Versions;  // catalogue order
  std::string RegistrySetup;                        // empty: the standard App Paths key
  TAppFrameLink* AppFrame = nullptr;                // not owned; set by the main window
  std::string IconFileForLatestVersion;
  // Workers read Credentials on their own threads while they run: do not change it then.
  TCredentials Credentials;
  TCredentials SilentUpdateCredentials;
  std::vector<std::string> ProcessList;  // executable file names, first preferred
  std::vector<std::unique_ptr<TFileCheck>> FoundFileList;
  std::vector<std::unique_ptr<TFileCheck>> WrongFileList;
  std::vector<std::unique_ptr<TFileCheck>> MissingFileList;
  std::shared_ptr<TTaskControl> ValidationTask;
  std::shared_ptr<TTaskControl> InstallUpdateTask;
  std::shared_ptr<TTaskControl> DownloadFilesTask;
  std::shared_ptr<TTaskControl> ViewVersionChangeTask;

  TKorvelApplication();
  // Does not stop running tasks: call TerminateRunningTasks first.
  ~TKorvelApplication();
  TKorvelApplication(const TKorvelApplication&) = delete;
  TKorvelApplication& operator=(const TKorvelApplication&) = delete;

  int VersionCount() const;
  // The version at index in catalogue order; throws std::out_of_range.
  TVersion* Items(int index) const;
  // The first version, in catalogue order, whose Value compares equal; null when none.
  TVersion* GetVersionByValue(const std::string& value) const;
  // All versions ascending by CompareVersions; the list does not own them.
  std::vector<TVersion*> SortedVersionList() const;
  // The highest listed version, or kNoVersion.
  std::string LatestVersionFromXml() const;

  // Registered folder + name for the first name of ProcessList whose registered folder exists.
  std::string InstalledProcessPath() const;
  // The folder of InstalledProcessPath with a trailing separator, or empty.
  std::string InstalledFilesLocation() const;
  // The file version of InstalledProcessPath; for a program without one, the version the client
  // recorded when it installed it; kNoVersion when the program is gone or neither is known.
  std::string InstalledVersion() const;
  // The version of the installation in folder, judged like InstalledVersion by the first program
  // of ProcessList found there; kNoVersion when there is none.
  std::string VersionInFolder(const std::string& folder) const;
  bool IsInstalled() const;
  // The installed version when it is at least the highest listed one, else the highest listed.
  std::string LatestVersion() const;
  // Whether the installed executable runs; processName receives its file name or is emptied.
  bool HasRunningProcess(std::string& processName) const;

  // Refills ProcessList from a list separated by commas or white space; a name with blanks is
  // enclosed in double quotes.
  void SetProcess(const std::string& text);

  // Replaces the validation lists with copies of the given rows.
  void SaveValidationResult(const std::vector<std::unique_ptr<TFileCheck>>& wrongFiles,
                            const std::vector<std::unique_ptr<TFileCheck>>& foundFiles,
                            const std::vector<std::unique_ptr<TFileCheck>>& missingFiles);
  void CleanValidationResult();

  // Signals cancellation to the download, install/update and validation tasks; the handles
  // stay set and the tasks end by themselves.
  void CancelRunningTasks();
  // Terminates every task (waiting for its thread to end) and clears its handle.
  void TerminateRunningTasks();

 private:
  // InstalledProcessPath, and the version recorded beside its folder (empty when none).
  std::string FindInstallation(std::string& recordedVersion) const;
};

}  // namespace korvel
