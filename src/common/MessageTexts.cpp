/*
 * Builds a complete set of user messages, publishes it through an atomic pointer and hands out
 * references to it. Build() sends the source texts through T(), joins two-part messages with
 * Paragraphs() and fills the application title into a few of them. The finished set goes to
 * g_builds, which owns it, and to g_current, which readers follow. BuildMessageTexts() does this
 * on request, MessageTexts() on a read that finds no set yet. As translation happens while
 * building, a language chosen later shows only after another BuildMessageTexts() call, and only to
 * code that calls MessageTexts() again.
 */
#include "common/MessageTexts.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "common/Translate.h"

namespace korvel {
namespace {

// The translation is taken at the moment of the call and returned as a string of its own, so a
// finished set of texts no longer follows later changes of language.
std::string T(const char* text) { return TranslateText(text); }

// Sentences are translated one by one, so catalogues hold sentences, not compositions.
std::string Paragraphs(const char* first, const char* second) {
  // For "Unexpected hash value." and kRetryOrSupport this makes two separate lookups and puts
  // kBlankLine, itself untranslated, between the results. If only one sentence has a translation,
  // the other is still looked up on its own. Place holders are left alone here and keep the order
  // first, then second.
  return T(first) + kBlankLine + T(second);
}

// The title goes into a translated text that may move or drop its place holder; only the
// first %s is filled and any other % stays as the translator wrote it.
std::string FillTitle(const std::string& format, const std::string& title) {
  // With the format "Close %s now" and the title "KORVEL Connect", at is 6: six characters are
  // kept, the title follows, and the rest starts at 8, behind the two characters of %s. The title
  // is not searched again, so a % inside it would stay. A %s at the very end works too, because
  // substr() at the string's length gives an empty string.
  const auto at = format.find("%s");
  if (at == std::string::npos) return format;
  return format.substr(0, at) + title + format.substr(at + 2);
}

// Second paragraph of several download and hash messages. It is kept untranslated, since
// Paragraphs() needs the source text for its lookup; rewording it here changes the source text for
// every message that uses it.
constexpr const char* kRetryOrSupport =
    "Please refresh your content and try again, or contact Korvel support.";

// Makes a new, unpublished set on each call and touches neither g_builds nor g_current, so it may
// run with or without g_buildMutex held. The caller has to hand the result to g_builds before
// giving out references, or the texts die with the returned pointer.
std::unique_ptr<TMessageTexts> Build() {
  auto m = std::make_unique<TMessageTexts>();
  // Only "Connect" is translated; the word before it is the same in every language. This has to
  // stay ahead of the FillTitle() calls further down, which copy the title as it is at that
  // moment: set after them, it would leave those messages with an empty name.
  m->ApplicationTitle = "KORVEL " + T("Connect");
  m->NewsCaption = T("News");
  // The %d is stored unfilled, because the number is known only when the caption is shown. The
  // same goes for the other texts with place holders, except those that pass through FillTitle().
  m->ApplicationsCaption = T("Applications (%d)");
  m->InstallationCorrect = T("Installation is correct.");
  m->InstallationNotCorrect = T("Installation is not correct.");
  // Takes two integers in this order: 3 and 1 give "Installation is not correct: 3 wrong, 1
  // missing." Both must be passed as numbers that fit %d, and swapping them changes the meaning
  // without any error.
  m->InstallationNotCorrectCounts = T("Installation is not correct: %d wrong, %d missing.");
  m->InstallationErrorCaption = T("Installation error");
  m->WelcomeText =
      T("This application will automatically update your software and keep you informed about "
        "the latest news from Korvel.");
  m->PrivacyText = T("No information about you or your computer will be sent to Korvel.");

  m->NewItemsAvailable = T("There are new items available.");
  m->NewsAndUpdatesAvailable = T("There are news and updates available.");
  m->MoreNewsAvailable = T("There is more news available.");
  m->NewUpdatesAvailable = T("There are new updates available.");

  // The step number is part of each source text and not added by code, so a translation has to
  // carry "1/2" or "2/2" itself. Changing the number of steps means changing every text of this
  // group and its translations.
  m->StepDownloading = T("Step 1/2: Downloading...");
  m->StepDownloadingFile = T("Step 1/2: Downloading %s...");
  m->StepDownloadingValidation = T("Step 1/2: Downloading validation.xml...");
  m->StepDownloadingSetup = T("Step 1/2: Downloading setup file...");
  m->StepInstalling = T("Step 2/2: Installing...");
  m->StepInstallingFile = T("Step 2/2: Installing %s...");
  m->StepCopying = T("Step 2/2: Copying...");
  m->StepCopyingFile = T("Step 2/2: Copying  %s...");
  m->StepValidatingFile = T("Step 2/2: Validating %s...");
  m->Validating = T("Validating...");

  // The first sentence is the same as in ConnectionFailedNoNetwork, so one translation serves
  // both. The two messages differ only in the advice of the second paragraph.
  m->ConnectionFailed = Paragraphs(
      "The attempt to connect to the server has failed.",
      "Please check your Internet connection and try again. If you are connected and this "
      "problem still occurs, please contact Korvel support.");
  m->ConnectionFailedNoNetwork = Paragraphs("The attempt to connect to the server has failed.",
                                            "Please check your Internet connection and try again.");
  m->ProxyConnectionFailed = Paragraphs(
      "The attempt to connect through proxy server has failed.",
      "Please refresh the contents and provide the required authentication for the proxy "
      "server.");
  // This and PackageDownloadFailed are built from the same two sentences. They stay separate
  // fields, so either can be reworded without touching the users of the other.
  m->CatalogueDownloadFailed =
      Paragraphs("Could not retrieve file from the server.", kRetryOrSupport);
  m->PackageDownloadFailed =
      Paragraphs("Could not retrieve file from the server.", kRetryOrSupport);
  m->NeededFileDownloadFailed =
      Paragraphs("Could not retrieve a needed file for this version.", kRetryOrSupport);
  m->ValidationFileMissing = Paragraphs("Could not retrieve the validation file from the server.",
                                        "Please contact Korvel support.");
  m->SetupDownloadFailed =
      Paragraphs("Could not download setup file from the server.", kRetryOrSupport);
  // The place holder sits inside quotes in the first paragraph. As it is filled after translation,
  // the lookup sees '%s' and one translation serves every file name; a text with the name already
  // in it would need an entry of its own.
  m->SetupFileCorrupt = Paragraphs("The downloaded setup file appears to be corrupt: '%s'",
                                   "Please contact Korvel support.");
  m->DownloadedFileNotLoaded =
      Paragraphs("Could not load the downloaded file in %s.", kRetryOrSupport);
  m->UnexpectedHashValue = Paragraphs("Unexpected hash value.", kRetryOrSupport);
  // Close to UnexpectedHashValue, but this one expects an argument. Code that shows it without
  // filling it would display a bare %s, while the other can be shown as it is.
  m->PackageFileDamaged = Paragraphs("Unexpected hash value: %s", kRetryOrSupport);
  m->UpdateRecordNotWritten =
      T("Could not write the update record into the repository directory. No files were changed.");
  m->InterruptedUpdateFinished =
      T("An interrupted update of %s was finished or undone. Please check for updates again.");
  m->InvalidValidationXml = T("Invalid validation xml file.");
  m->CannotReadValidityCheck = T("Cannot read the ValidityCheck.xml file.");
  m->RepositoryNotFound = T("Repository directory not found. Please check your configuration.");
  m->CannotCreateRepository = T("Could not create repository directory.");
  m->InstallationFolderUnknown =
      T("The installation folder of %s is not known. No files will be changed.");
  m->UnusableApplicationName = T("The application name %s cannot be used as a folder name.");
  m->UpdateNotSucceeded = T("The update of %s to version %s did not succeed.");
  m->UpdateStoppedUnexpectedly = T("The update of %s stopped unexpectedly. Please try again.");
  m->NothingToUpdateNoApplication = T("Nothing to update: the server %s offers no application %s.");
  m->NothingToUpdateNoVersion = T("Nothing to update: the server %s lists no version of %s.");
  m->CannotRestoreFiles = T("Could not restore files.");
  // Three strings in fixed order: folder, space needed, space free. For example "D:", "20 MB" and
  // "5 MB" give "There is not enough space on D:: 20 MB are needed, 5 MB are free." The sizes are
  // %s and not %d, so the caller formats them with their unit first.
  m->NotEnoughSpace = T("There is not enough space on %s: %s are needed, %s are free.");
  m->NoSpaceWhileWriting = T("There was no space left on the disk while writing %s.");
  m->FolderNotWritable = T("The folder %s cannot be changed: %s.");
  m->UpdateFailed = T("The update to %s failed.");
  m->InstallFailed = T("The installation of %s %s failed.");
  m->RepairFailed = T("The repair of %s failed.");
  m->VersionUnchanged = T("%s %s is unchanged.");
  m->FolderUnchanged = T("The installation in %s is unchanged.");
  m->NothingInstalled = T("Nothing was installed in %s.");
  m->RestoreIncomplete =
      T("The installation in %s could not be put back as it was. Please repair it.");
  m->FileSwapperNotFound = T("The KORVEL File Swapper was not found. No files will be changed.");
  m->ProcessAborted = T("Process has been aborted. No files will be changed.");
  // Here the place holder is in the second paragraph, while the two messages after it have theirs
  // in the first. Filling works on the joined text, so the position makes no difference to the
  // caller.
  m->InstallingDisabled = Paragraphs("Version installing is disabled.",
                                     "Please update %s prior to installing any other update.");
  m->InstanceRunningInstall = Paragraphs("An instance of %s was found running.",
                                         "Please close the application and try again.");
  m->InstanceRunning = Paragraphs("An instance of %s was found running.",
                                  "Please close the application and try again.");
  m->SuccessfullyInstalled = T("You have successfully installed the selected version of %s.");
  m->CorrectlyInstalled = T("You have correctly installed the selected version of %s.");
  m->InstallationCancelled = T("Installation has been cancelled. No files will be changed.");
  m->UpdateCancelled = T("Update has been cancelled. No files will be changed.");
  m->ValidationCancelled = T("Validation of %s has been cancelled.");
  m->LaunchReaderFailed = T("Failure while launching default reader.");
  m->NoChangeLog = T("No change log found for this version.");
  m->RepositoryPathInvalid =
      T("The supplied path for the repository directory is invalid. Please try again.");
  // The title is filled in after both paragraphs are translated and joined. Doing it earlier would
  // change the source text and its lookup would no longer match. FillTitle() searches the joined
  // text, so the title also lands correctly if a translator moves the place holder into the second
  // sentence.
  m->ClearCacheQuestion = FillTitle(
      Paragraphs("This operation will delete the %s cache files in your temporary files location.",
                 "Would you like to continue clearing out the cache?"),
      m->ApplicationTitle);
  m->CannotSaveConfiguration = T("Cannot save configuration.");
  m->CannotCreateUserDataFolder = T("Cannot create user data folder.");
  // One source text: the blank line is part of what translators see.
  m->RestartElevatedQuestion = FillTitle(
      T("This task requires administrator privileges. %s has to restart and you must log on "
        "using administrator account if required.\\n\\nAfter restart, please try again."),
      m->ApplicationTitle);
  m->UnknownParameterType = T("Unknown parameter type.");
  m->InvalidParameterReceived = T("Invalid parameter received.");
  // Ready to show, like the other texts that went through FillTitle(). It must not be used as a
  // format text again, because any % left by the translator would then be read as a place holder.
  m->AnotherCopyUpdateNotDone =
      FillTitle(T("Another copy of %s is running. The update was not done."), m->ApplicationTitle);
  // Frame for the refusal reasons that follow: the third %s takes one of them. That is why the
  // reasons have no full stop and mostly start in lower case. With "signature missing" the message
  // ends "was refused: signature missing. No files were changed."
  m->RepositoryRefused = T("%s from the server %s was refused: %s. No files were changed.");
  m->RefusalNoTrustedKey = T("none of the configured trusted keys is usable");
  m->RefusalSignatureMissing = T("signature missing");
  m->RefusalSignatureMismatch = T("signature does not match");
  m->RefusalOlderCatalogue = T("older than a catalogue already seen");
  // A reason with a place holder of its own. It has to be filled with the time before it goes into
  // RepositoryRefused, since filling the outer text does not fill a %s inside its arguments. The
  // other reasons with a %s need the same two steps.
  m->RefusalExpired = T("expired on %s");
  m->RefusalStampUnreadable = T("serial number or expiry time unreadable");
  m->RefusalSerialStoreDamaged =
      T("the stored catalogue serial numbers and their backup are damaged; to trust the "
        "server's present catalogue again on purpose, delete %s");
  m->RefusalOtherRepository =
      T("it is the catalogue of the repository \"%s\", not of the one first seen at this server");
  m->RefusalUnnamedRepository =
      T("it names no repository, but this server's repository has a name");
  m->RefusalTimestampMissing = T("missing, though this server has served one before");
  m->RefusalOlderTimestamp = T("older than a timestamp already seen");
  m->RefusalNotTimestamped = T("it is not the catalogue the server's timestamp names");
  m->RefusalListNotTheListed =
      T("its size or SHA-256 differs from what the catalogue lists for this version");
  m->RefusalListUnnamed =
      T("it names no application and version, and the catalogue pins no digest for it (signing "
        "the repository again with KorvelPublish sign pins it)");
  // Two pairs in fixed order: what the list names, then what was asked for. "Demo", "1.2", "Demo",
  // "1.3" give "it is the list of Demo 1.2, not of Demo 1.3". Swapped pairs would still read well
  // but blame the wrong version.
  m->RefusalListOfAnother = T("it is the list of %s %s, not of %s %s");
  return m;
}

// Guards g_builds and the writing of g_current. Reading g_current needs no lock. The mutex is not
// recursive, so code that runs while it is held must not call BuildMessageTexts(), nor
// MessageTexts() before a set is published.
std::mutex g_buildMutex;
// Every build is kept until the process ends, so a reference handed out earlier never dangles.
std::vector<std::unique_ptr<TMessageTexts>> g_builds;
// Null until the first set is complete, then the address of an object owned by g_builds. That
// vector holds pointers, so growing it moves the pointers and not the texts, and this address
// stays good.
std::atomic<const TMessageTexts*> g_current{nullptr};

}  // namespace

// The pointers lead into this very object, so the list must not outlive it; the names are literals
// and live as long as the program. The list is kept by hand: a field added to the struct and to
// Build() but not here compiles without complaint and is missed by every check that walks the
// entries.
std::vector<std::pair<const char*, const std::string*>> TMessageTexts::Entries() const {
  return {
      {"ApplicationTitle", &ApplicationTitle},
      {"NewsCaption", &NewsCaption},
      {"ApplicationsCaption", &ApplicationsCaption},
      {"InstallationCorrect", &InstallationCorrect},
      {"InstallationNotCorrect", &InstallationNotCorrect},
      {"InstallationNotCorrectCounts", &InstallationNotCorrectCounts},
      {"InstallationErrorCaption", &InstallationErrorCaption},
      {"WelcomeText", &WelcomeText},
      {"PrivacyText", &PrivacyText},
      {"NewItemsAvailable", &NewItemsAvailable},
      {"NewsAndUpdatesAvailable", &NewsAndUpdatesAvailable},
      {"MoreNewsAvailable", &MoreNewsAvailable},
      {"NewUpdatesAvailable", &NewUpdatesAvailable},
      {"StepDownloading", &StepDownloading},
      {"StepDownloadingFile", &StepDownloadingFile},
      {"StepDownloadingValidation", &StepDownloadingValidation},
      {"StepDownloadingSetup", &StepDownloadingSetup},
      {"StepInstalling", &StepInstalling},
      {"StepInstallingFile", &StepInstallingFile},
      {"StepCopying", &StepCopying},
      {"StepCopyingFile", &StepCopyingFile},
      {"StepValidatingFile", &StepValidatingFile},
      {"Validating", &Validating},
      {"ConnectionFailed", &ConnectionFailed},
      {"ConnectionFailedNoNetwork", &ConnectionFailedNoNetwork},
      {"ProxyConnectionFailed", &ProxyConnectionFailed},
      {"CatalogueDownloadFailed", &CatalogueDownloadFailed},
      {"PackageDownloadFailed", &PackageDownloadFailed},
      {"NeededFileDownloadFailed", &NeededFileDownloadFailed},
      {"ValidationFileMissing", &ValidationFileMissing},
      {"SetupDownloadFailed", &SetupDownloadFailed},
      {"SetupFileCorrupt", &SetupFileCorrupt},
      {"DownloadedFileNotLoaded", &DownloadedFileNotLoaded},
      {"UnexpectedHashValue", &UnexpectedHashValue},
      {"PackageFileDamaged", &PackageFileDamaged},
      {"UpdateRecordNotWritten", &UpdateRecordNotWritten},
      {"InterruptedUpdateFinished", &InterruptedUpdateFinished},
      {"InvalidValidationXml", &InvalidValidationXml},
      {"CannotReadValidityCheck", &CannotReadValidityCheck},
      {"RepositoryNotFound", &RepositoryNotFound},
      {"CannotCreateRepository", &CannotCreateRepository},
      {"InstallationFolderUnknown", &InstallationFolderUnknown},
      {"UnusableApplicationName", &UnusableApplicationName},
      {"UpdateNotSucceeded", &UpdateNotSucceeded},
      {"UpdateStoppedUnexpectedly", &UpdateStoppedUnexpectedly},
      {"NothingToUpdateNoApplication", &NothingToUpdateNoApplication},
      {"NothingToUpdateNoVersion", &NothingToUpdateNoVersion},
      {"CannotRestoreFiles", &CannotRestoreFiles},
      {"NotEnoughSpace", &NotEnoughSpace},
      {"NoSpaceWhileWriting", &NoSpaceWhileWriting},
      {"FolderNotWritable", &FolderNotWritable},
      {"UpdateFailed", &UpdateFailed},
      {"InstallFailed", &InstallFailed},
      {"RepairFailed", &RepairFailed},
      {"VersionUnchanged", &VersionUnchanged},
      {"FolderUnchanged", &FolderUnchanged},
      {"NothingInstalled", &NothingInstalled},
      {"RestoreIncomplete", &RestoreIncomplete},
      {"FileSwapperNotFound", &FileSwapperNotFound},
      {"ProcessAborted", &ProcessAborted},
      {"InstallingDisabled", &InstallingDisabled},
      {"InstanceRunningInstall", &InstanceRunningInstall},
      {"InstanceRunning", &InstanceRunning},
      {"SuccessfullyInstalled", &SuccessfullyInstalled},
      {"CorrectlyInstalled", &CorrectlyInstalled},
      {"InstallationCancelled", &InstallationCancelled},
      {"UpdateCancelled", &UpdateCancelled},
      {"ValidationCancelled", &ValidationCancelled},
      {"LaunchReaderFailed", &LaunchReaderFailed},
      {"NoChangeLog", &NoChangeLog},
      {"RepositoryPathInvalid", &RepositoryPathInvalid},
      {"ClearCacheQuestion", &ClearCacheQuestion},
      {"CannotSaveConfiguration", &CannotSaveConfiguration},
      {"CannotCreateUserDataFolder", &CannotCreateUserDataFolder},
      {"RestartElevatedQuestion", &RestartElevatedQuestion},
      {"UnknownParameterType", &UnknownParameterType},
      {"InvalidParameterReceived", &InvalidParameterReceived},
      {"AnotherCopyUpdateNotDone", &AnotherCopyUpdateNotDone},
      {"RepositoryRefused", &RepositoryRefused},
      {"RefusalNoTrustedKey", &RefusalNoTrustedKey},
      {"RefusalSignatureMissing", &RefusalSignatureMissing},
      {"RefusalSignatureMismatch", &RefusalSignatureMismatch},
      {"RefusalOlderCatalogue", &RefusalOlderCatalogue},
      {"RefusalExpired", &RefusalExpired},
      {"RefusalStampUnreadable", &RefusalStampUnreadable},
      {"RefusalSerialStoreDamaged", &RefusalSerialStoreDamaged},
      {"RefusalOtherRepository", &RefusalOtherRepository},
      {"RefusalUnnamedRepository", &RefusalUnnamedRepository},
      {"RefusalTimestampMissing", &RefusalTimestampMissing},
      {"RefusalOlderTimestamp", &RefusalOlderTimestamp},
      {"RefusalNotTimestamped", &RefusalNotTimestamped},
      {"RefusalListNotTheListed", &RefusalListNotTheListed},
      {"RefusalListUnnamed", &RefusalListUnnamed},
      {"RefusalListOfAnother", &RefusalListOfAnother},
  };
}

void BuildMessageTexts() {
  // Translating happens before the lock is taken, so a slow build does not hold up others that
  // need the mutex. Until the store below, readers keep getting the previous set. If two calls
  // overlap, the one that takes the lock last decides which set stays current.
  auto texts = Build();
  std::lock_guard lock(g_buildMutex);
  // The address has to be read before the next line moves the pointer away, as texts is null after
  // that. The object itself does not move.
  g_current.store(texts.get());
  g_builds.push_back(std::move(texts));
}

const TMessageTexts& MessageTexts() {
  // The usual path, without a lock. The atomic load pairs with the store made after building, so a
  // thread that sees the address also sees all strings filled.
  if (const auto* current = g_current.load()) return *current;
  std::lock_guard lock(g_buildMutex);
  // Second look under the lock: another thread may have published a set while this one waited.
  // Without it, two threads arriving together would both build, and the later would replace the
  // set the first already uses.
  if (const auto* current = g_current.load()) return *current;
  // Unlike in BuildMessageTexts(), the build runs with the mutex held, so that simultaneous first
  // readers wait for one set. TranslateText must therefore not ask for MessageTexts() here, or the
  // thread would wait for itself.
  auto texts = Build();
  g_current.store(texts.get());
  g_builds.push_back(std::move(texts));
  // The lock is still held, so this is the set stored just above.
  return *g_current.load();
}

}  // namespace korvel
