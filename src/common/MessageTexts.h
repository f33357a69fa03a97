// The user-visible messages that several parts of the client share, translated once at
// start-up (after the language is known) and unchanged for the rest of the run.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace korvel {

// Texts with %s or %d are format texts that their users fill.
struct TMessageTexts {
  // Titles and labels
  std::string ApplicationTitle;  // "KORVEL Connect": caption of almost every box
  std::string NewsCaption;
  std::string ApplicationsCaption;  // %d
  std::string InstallationCorrect;
  std::string InstallationNotCorrect;
  std::string InstallationNotCorrectCounts;  // %d wrong, %d missing
  std::string InstallationErrorCaption;
  std::string WelcomeText;
  std::string PrivacyText;
  // Notifications
  std::string NewItemsAvailable;
  std::string NewsAndUpdatesAvailable;
  std::string MoreNewsAvailable;
  std::string NewUpdatesAvailable;
  // Progress
  std::string StepDownloading;
  std::string StepDownloadingFile;  // %s
  std::string StepDownloadingValidation;
  std::string StepDownloadingSetup;
  std::string StepInstalling;
  std::string StepInstallingFile;  // %s
  std::string StepCopying;
  std::string StepCopyingFile;     // %s
  std::string StepValidatingFile;  // %s
  std::string Validating;
  // Errors and results
  std::string ConnectionFailed;
  std::string ConnectionFailedNoNetwork;
  std::string ProxyConnectionFailed;
  std::string CatalogueDownloadFailed;
  std::string PackageDownloadFailed;
  std::string NeededFileDownloadFailed;
  std::string ValidationFileMissing;
  std::string SetupDownloadFailed;
  std::string SetupFileCorrupt;         // %s
  std::string DownloadedFileNotLoaded;  // %s
  std::string UnexpectedHashValue;
  std::string PackageFileDamaged;  // %s file name
  std::string UpdateRecordNotWritten;
  std::string InterruptedUpdateFinished;  // %s installation folder
  std::string InvalidValidationXml;
  std::string CannotReadValidityCheck;
  std::string RepositoryNotFound;
  std::string CannotCreateRepository;
  std::string CannotRestoreFiles;
  std::string NotEnoughSpace;                // %s folder, %s needed, %s free
  std::string NoSpaceWhileWriting;           // %s file
  std::string FolderNotWritable;             // %s folder, %s the system's reason
  std::string UpdateFailed;                  // %s version
  std::string InstallFailed;                 // %s application, %s version
  std::string RepairFailed;                  // %s application
  std::string VersionUnchanged;              // %s application, %s version
  std::string FolderUnchanged;               // %s folder
  std::string NothingInstalled;              // %s folder
  std::string RestoreIncomplete;             // %s folder
  std::string InstallationFolderUnknown;     // %s
  std::string UnusableApplicationName;       // %s
  std::string UpdateNotSucceeded;            // %s application, %s version
  std::string UpdateStoppedUnexpectedly;     // %s
  std::string NothingToUpdateNoApplication;  // %s server, %s application
  std::string NothingToUpdateNoVersion;      // %s server, %s application
  std::string FileSwapperNotFound;
  std::string ProcessAborted;
  std::string InstallingDisabled;      // %s
  std::string InstanceRunningInstall;  // %s; the install worker's copy
  std::string InstanceRunning;         // %s; the application operations' copy
  std::string SuccessfullyInstalled;   // %s
  std::string CorrectlyInstalled;      // %s
  std::string InstallationCancelled;
  std::string UpdateCancelled;
  std::string ValidationCancelled;  // %s
  std::string LaunchReaderFailed;
  std::string NoChangeLog;
  std::string RepositoryPathInvalid;
  std::string ClearCacheQuestion;  // application title already filled in
  std::string CannotSaveConfiguration;
  std::string CannotCreateUserDataFolder;
  std::string RestartElevatedQuestion;  // application title already filled in
  std::string UnknownParameterType;
  std::string InvalidParameterReceived;
  std::string AnotherCopyUpdateNotDone;  // application title already filled in
  // Repositories that fail the signature checks
  std::string RepositoryRefused;  // %s file, %s server address, %s one of the reasons below
  std::string RefusalNoTrustedKey;
  std::string RefusalSignatureMissing;
  std::string RefusalSignatureMismatch;
  std::string RefusalOlderCatalogue;
  std::string RefusalExpired;  // %s date and time
  std::string RefusalStampUnreadable;
  std::string RefusalSerialStoreDamaged;  // %s the serial store's path
  std::string RefusalOtherRepository;  // %s the repository the catalogue names
  std::string RefusalUnnamedRepository;
  std::string RefusalTimestampMissing;
  std::string RefusalOlderTimestamp;
  std::string RefusalNotTimestamped;
  std::string RefusalListNotTheListed;
  std::string RefusalListUnnamed;
  std::string RefusalListOfAnother;  // %s %s the list's application and version, %s %s the asked

  // Every text with its field name, in building order (for checks over all texts).
  std::vector<std::pair<const char*, const std::string*>> Entries() const;
};

// Builds the texts through TranslateText; program start calls it once, after the language is
// chosen and before any worker runs. A later call replaces them (earlier references stay valid).
void BuildMessageTexts();

// The texts of the last build; built untranslated on first use when nobody has built them.
// Safe from any thread.
const TMessageTexts& MessageTexts();

}  // namespace korvel
