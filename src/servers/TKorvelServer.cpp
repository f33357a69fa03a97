#include "servers/TKorvelServer.h"

#include <ctime>
#include <exception>
#include <filesystem>

#include "catalogue/TRepositoryTrust.h"
#include "common/FileUtils.h"
#include "common/FormatText.h"
#include "common/KvlLogging.h"
#include "common/MessageDialogs.h"
#include "common/MessageTexts.h"
#include "common/WholeNumber.h"
#include "config/RegistryAccess.h"
#include "platform/FileIo.h"
#include "platform/SettingsStore.h"
#include "transfer/DownloadTask.h"

namespace korvel {

namespace {

void CreateFolderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) LogInfoFmt("Cannot create folder %s: %s", folder.string(), ec.message());
}

// A loader that throws counts as a failed load: one bad catalogue must not end the refresh.
bool LoadCatalogue(TKorvelApplications& applications, const std::string& path) {
  try {
    return applications.LoadApplicationsData(path);
  } catch (const std::exception& error) {
    LogInfoFmt("Loading %s failed: %s", path, std::string(error.what()));
    return false;
  }
}

// The refusal text when trusted keys are configured and the catalogue at path, or the timestamp
// beside it, fails their checks; the refused files and their signatures are removed, so that
// neither this run nor a later one reads them. Empty when the catalogue may be loaded (or is
// missing).
std::string RefuseUntrustedCatalogue(const TRepositoryTrust& trust, const std::string& address,
                                     const std::string& path, TCatalogueStamp& stamp,
                                     TTimestamp& timestamp) {
  if (!trust.Required() || !RegularFileExists(path)) return std::string();
  const std::time_t now = std::time(nullptr);
  const std::string timestampPath = FolderOf(path) + kTimestampFileName;
  TTrustVerdict verdict = trust.CheckCatalogue(address, path, stamp, now);
  std::string refusedFile = FileNameOf(path);
  TCatalogueStamp shown = stamp;
  if (verdict == TTrustVerdict::Accepted) {
    verdict = trust.CheckTimestamp(address, timestampPath, path, stamp, timestamp, now);
    if (verdict != TTrustVerdict::NotTimestamped) refusedFile = kTimestampFileName;
    // A refusal names the timestamp's expiry, not the catalogue's.
    shown.Expires = timestamp.Expires;
  }
  if (verdict == TTrustVerdict::Accepted) return std::string();
  const std::string text = TRepositoryTrust::RefusalText(refusedFile, address, verdict, shown);
  LogInfo(text);
  for (const std::string& file : {path, timestampPath}) {
    DeleteFileGuarded(file);
    DeleteFileGuarded(file + kSignatureSuffix);
  }
  return text;
}

}  // namespace

// When each server address last delivered its catalogue; the address is the name, so that a
// server moved elsewhere does not inherit the time of the old one.
const char kCatalogueChecksKey[] = "Software\\Korvel\\Connect\\Catalogue checks";

TKorvelServer::TKorvelServer() = default;

TKorvelServer::~TKorvelServer() = default;

void TKorvelServer::SetAppXml(const std::string& path) {
  FAppXml = path;
  CreateFolderOf(path);
}

void TKorvelServer::SetAppXmlBackup(const std::string& path) {
  FAppXmlBackup = path;
  CreateFolderOf(path);
}

void TKorvelServer::BackupXmlTo(const std::string& file, const std::string& backupFile,
                                bool sourceIsValid) {
  if (!sourceIsValid || !RegularFileExists(file)) return;
  if (!CopyFileTo(file, backupFile, false)) {
    LogInfoFmt("Cannot back up %s to %s", file, backupFile);
  }
}

void TKorvelServer::LoadApplicationFromXml(TRunMode runMode) {
  const TRepositoryTrust trust = TRepositoryTrust::FromSettings();
  TCatalogueStamp stamp;
  TTimestamp timestamp;
  Refusal = RefuseUntrustedCatalogue(trust, Credentials.ServerAddress, FAppXml, stamp, timestamp);
  if (!Refusal.empty()) {
    ApplicationsLoaded = false;
    NewItemAvailable = false;
    if (runMode == runBasic) ShowWarningMessage(Refusal, MessageTexts().ApplicationTitle);
    return;
  }
  const bool existed = RegularFileExists(FAppXml);
  // A failed download leaves no copy, and the next start would list nothing, installed
  // applications included, until the server answers again. The unattended update must not
  // update from an old list, so it goes without.
  const bool lastGoodCopy = !existed && runMode != runSilentUpdate &&
                            Applications.ApplicationCount() == 0 &&
                            RegularFileExists(FAppXmlBackup);
  ApplicationsLoaded = LoadCatalogue(Applications, lastGoodCopy ? FAppXmlBackup : FAppXml);
  if (ApplicationsLoaded && existed && trust.Required()) {
    trust.RememberCatalogue(Credentials.ServerAddress, stamp);
    if (timestamp.Serial != 0) trust.RememberTimestamp(Credentials.ServerAddress, timestamp);
  }
  NewItemAvailable = Applications.NewItemsAvailable();

  if (existed && !ApplicationsLoaded) {
    if (runMode == runBasic) {
      ShowWarningMessage(FormatText(MessageTexts().DownloadedFileNotLoaded.c_str(), FAppXml),
                         MessageTexts().ApplicationTitle);
    }
    if (RegularFileExists(FAppXmlBackup)) {
      if (CopyFileTo(FAppXmlBackup, FAppXml, false)) {
        ApplicationsLoaded = LoadCatalogue(Applications, FAppXml);
      } else {
        LogInfoFmt("Cannot restore %s from its backup", FAppXml);
      }
    }
  }

  if (!ApplicationsLoaded && Applications.ApplicationCount() == 0 && runMode != runSilentUpdate) {
    ListRegisteredInstallations();
  }
  for (int i = 0; i < Applications.ApplicationCount(); ++i) {
    Applications.Items(i)->Credentials.CopyFrom(Credentials);
  }
}

void TKorvelServer::ListRegisteredInstallations() {
  for (const TRegisteredInstallation& installation :
       ReadInstallationIndex(Credentials.ServerName)) {
    auto application = std::make_unique<TKorvelApplication>();
    application->Name = installation.Application;
    application->Description = installation.Application;
    application->RegistrySetup = installation.RegistrySetup;
    application->ProcessList.push_back(installation.Program);
    // A folder removed by hand leaves its record behind; the index does not make it installed.
    if (application->IsInstalled()) Applications.AddItem(std::move(application));
  }
}

std::time_t TKorvelServer::LastGoodCheck() const {
  const std::optional<std::string> text =
      TSettingsStore::User().ReadString(kCatalogueChecksKey, Credentials.ServerAddress);
  if (!text) return 0;
  return static_cast<std::time_t>(WholeNumber<std::int64_t>(*text).value_or(0));
}

void TKorvelServer::NoteCatalogueFetch(int result, const std::string& url,
                                       const THttpOutcome& outcome, std::time_t now) {
  FailedResult = result;
  if (result == kDownloadFetched) {
    FailedUrl.clear();
    FailedOutcome = {};
    if (!TSettingsStore::User().WriteString(kCatalogueChecksKey, Credentials.ServerAddress,
                                            std::to_string(static_cast<std::int64_t>(now)))) {
      LogInfoFmt("Cannot remember the check of %s", url);
    }
    return;
  }
  FailedUrl = url;
  FailedOutcome = outcome;
  LogInfoFmt(
      "The catalogue %s could not be fetched: download result %d, HTTP status %d, transfer error "
      "%d%s",
      url, result, static_cast<int>(outcome.Status), outcome.CurlCode,
      std::string(outcome.TimedOut ? ", timed out" : ""));
}

}  // namespace korvel
