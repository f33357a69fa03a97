/*
 * Keeps the list of update servers, has their catalogues and the two feeds downloaded as one
 * batch, and merges what was loaded into the list of applications to show. DownloadUpdates posts
 * the batch to a worker; LoadUpdatesFromXML then reads the files and sets the state back to
 * standby, without which no further batch is posted. FServersFromConfig decides which servers take
 * part and is rebuilt from the configuration and the run mode, so the run mode has to be stored
 * before it is collected. The merged lists hold pointers to applications that belong to the
 * servers' own lists.
 */
#include "servers/TKorvelServerManager.h"

#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "catalogue/TRepositoryTrust.h"
#include "catalogue/TTrustedKeys.h"
#include "common/BuildSettings.h"
#include "config/AppContext.h"
#include "config/TextCompare.h"
#include "platform/FileIo.h"
#include "servers/ChannelTable.h"
#include "startup/HiddenSettings.h"
#include "transfer/DownloadTask.h"
#include "transfer/TaskMessages.h"

namespace korvel {

namespace {

constexpr char kCatalogueFileName[] = "KorvelApps.xml";

// The news feed on the web site; the knowledge-base feed is the same address with a query.
std::string NewsFeedAddress() {
  // The slash is added only where it is missing, so an address with or without one at its end
  // gives the same feed address.
  std::string site = SiteUrl();
  if (site.empty() || site.back() != '/') site += '/';
  return site + "feed/";
}

// Catalogues and feeds seldom change between refreshes: with conditional, the server confirms
// the kept copy instead of sending it again.
std::unique_ptr<TDownloadFileData> MakeEntry(const std::string& serverPath,
                                             const std::string& localPath,
                                             const TCredentials& credentials,
                                             bool conditional = true) {
  auto entry = std::make_unique<TDownloadFileData>();
  entry->ValidityData.ServerPath = serverPath;
  entry->ValidityData.InstallPath = localPath;
  entry->SetDownloadCredentials(credentials);
  entry->Reuse.Conditional = conditional;
  return entry;
}

}  // namespace

// The default server has to exist before the list is built, because the first entry copies its
// credentials and paths.
TKorvelServerManager::TKorvelServerManager(TConfiguration* configuration)
    : FConfiguration(configuration), FDefaultServer(std::make_unique<TKorvelDefaultServer>()) {
  BuildServerList();
}

TKorvelServerManager::~TKorvelServerManager() = default;

// A configuration passed to the constructor takes precedence over the application-wide one.
TConfiguration& TKorvelServerManager::Configuration() const {
  return FConfiguration != nullptr ? *FConfiguration : AppContext::Configuration();
}

void TKorvelServerManager::BuildServerList() {
  // A copy of the default server takes part like any other; the default server object itself
  // only holds the feeds.
  auto release = std::make_unique<TKorvelServer>();
  release->Credentials.CopyFrom(FDefaultServer->Credentials);
  release->SetAppXml(FDefaultServer->AppXml());
  release->SetAppXmlBackup(FDefaultServer->AppXmlBackup());
  // The release server comes first, and Applications lets the first acceptable offer of a name
  // win, so the order of this list matters.
  ServerList.push_back(std::move(release));

  if (InternalUserAtStart()) ServerList.push_back(CreateChannelServer(kChannelBeta));
  if (BetaUserAtStart()) ServerList.push_back(CreateChannelServer(kChannelBetaExternal));
}

// An unknown name gives the release channel. The list then holds two servers called
// "Connect-Release", one with its catalogue in the data folder and one in a subfolder, and
// IsInReleaseMode can still be true.
void TKorvelServerManager::SetSilentUpdateConfig(const TSilentUpdateConfig& config) {
  FSilentUpdateConfig = config;
  ServerList.push_back(CreateChannelServer(SilentUpdateChannelIndex(config.ServerName)));
}

bool TKorvelServerManager::IsInReleaseMode() const {
  for (const auto& server : ServerList) {
    if (!SameTextTrimmed(server->Credentials.ServerName, kReleaseChannelName)) return false;
  }
  return true;
}

// Gathers the names of the servers that take part, with credentials for each. The default server
// goes in first, so the release channel takes part even with an empty configuration. A map's
// emplace keeps an entry that is already there, so the order of the steps ranks the sources: a
// configured application on "Connect-Release" does not replace the default credentials.
void TKorvelServerManager::CollectServersFromConfig() {
  FServersFromConfig.clear();
  const TCredentials& defaultCredentials = FDefaultServer->Credentials;
  FServersFromConfig.emplace(defaultCredentials.ServerName, defaultCredentials);

  if (InternalUserAtStart() || BetaUserAtStart()) {
    for (const auto& server : ServerList) {
      FServersFromConfig.emplace(server->Credentials.ServerName, server->Credentials);
    }
  }

  for (const auto& entry : Configuration().KorvelApplications) {
    FServersFromConfig.emplace(entry->Credentials.ServerName, entry->Credentials);
  }

  if (FAppRunMode == runSilentUpdate) {
    // Registered under the name of the channel server that SetSilentUpdateConfig appended, so
    // that a name typed in another case or with blanks still enables that server.
    const int channel = SilentUpdateChannelIndex(FSilentUpdateConfig.ServerName);
    const std::string name = ChannelTable()[static_cast<std::size_t>(channel)].ServerName;
    // The name is what enables the server; the credentials beside it matter only under the testing
    // flag in AddCatalogueDownloads.
    FServersFromConfig.emplace(name, defaultCredentials);
  }
}

// Adds one entry per enabled server without trusted keys, and four with them: the timestamp, its
// signature, the catalogue and its signature.
void TKorvelServerManager::AddCatalogueDownloads(TDownloadFileDataList& list) {
  CollectServersFromConfig();
  // Without trusted keys no signature is fetched: unsigned repositories cost what they did.
  const bool signaturesRequired = TTrustedKeys::FromSettings().Required();
  for (const auto& server : ServerList) {
    const auto enabled = FServersFromConfig.find(server->Credentials.ServerName);
    if (enabled == FServersFromConfig.end()) continue;
    // Normally the map only says who takes part and the server's own credentials are used; the
    // testing flag swaps in those from the map.
    const TCredentials& credentials =
        IsRuntimeFlagSet(kConnectForTesting) ? enabled->second : server->Credentials;
    auto entry = MakeEntry(kCatalogueFileName, server->AppXml(), credentials);
    // The backup is made before the batch is posted, because the worker then writes to the same
    // path. A catalogue whose last load failed is not copied, so it cannot replace the last good
    // backup.
    TKorvelServer::BackupXmlTo(server->AppXml(), server->AppXmlBackup(),
                               server->ApplicationsLoaded);
    if (signaturesRequired) {
      // The timestamp is asked whether it changed: a refresh of an unchanged repository then
      // costs one small answer for it. A repository without one answers 404, which is no failure.
      const std::string timestamp = FolderOf(server->AppXml()) + kTimestampFileName;
      auto stamp = MakeEntry(kTimestampFileName, timestamp, credentials);
      stamp->ValidityData.Size = std::to_string(kTimestampFileCap);
      list.Items.push_back(std::move(stamp));
      auto signature = MakeEntry(std::string(kTimestampFileName) + kSignatureSuffix,
                                 timestamp + kSignatureSuffix, credentials, false);
      signature->ValidityData.Size = std::to_string(kSignatureFileCap);
      list.Items.push_back(std::move(signature));
    }
    list.Items.push_back(std::move(entry));
    if (signaturesRequired) {
      // Always fetched whole: a signature has the same size in every version, so a server whose
      // validators are the file's size and its time to the second can call a new one unchanged,
      // and the new catalogue would then be checked against the old signature for good. It is
      // a hundred bytes; asking whether it changed would save nothing.
      auto signature = MakeEntry(std::string(kCatalogueFileName) + kSignatureSuffix,
                                 server->AppXml() + kSignatureSuffix, credentials, false);
      // The download stops past a signature's cap instead of the catalogue's.
      signature->ValidityData.Size = std::to_string(kSignatureFileCap);
      list.Items.push_back(std::move(signature));
    }
  }
}

// Takes out what AddCatalogueDownloads adds for the trust checks: both signatures go by their
// suffix and the timestamp by its name. Catalogues stay, and so do the feeds, whose server path is
// empty.
void TKorvelServerManager::DropSignatureEntries(TDownloadFileDataList& list) {
  std::erase_if(list.Items, [](const std::unique_ptr<TDownloadFileData>& entry) {
    const std::string& path = entry->ValidityData.ServerPath;
    const std::string_view suffix(kSignatureSuffix);
    return (path.size() > suffix.size() && path.ends_with(suffix)) || path == kTimestampFileName;
  });
}

// Gives the first refusal in list order. Servers that do not take part are passed over, since
// their text may stem from an earlier load.
std::string TKorvelServerManager::CatalogueRefusal() const {
  for (const auto& server : ServerList) {
    if (FServersFromConfig.count(server->Credentials.ServerName) != 0 && !server->Refusal.empty()) {
      return server->Refusal;
    }
  }
  return std::string();
}

// Finds a server's entry by its local catalogue path. The signature beside it has a longer path
// and does not match, so a failed signature download is not noted here as a failed catalogue. A
// server without an entry in the batch keeps its earlier result.
void TKorvelServerManager::NoteBatchOutcome(const TDownloadFileDataList& list, std::time_t now) {
  for (const auto& server : ServerList) {
    for (const auto& entry : list.Items) {
      if (!entry || entry->ValidityData.InstallPath != server->AppXml()) continue;
      const std::string url =
          entry->DownloadCredentials.ServerAddress + entry->ValidityData.ServerPath;
      server->NoteCatalogueFetch(entry->DownloadResult, url, entry->Outcome, now);
      break;
    }
  }
}

// A server that has not been asked yet does not count, because FailedResult starts at 1, the value
// of a fetched catalogue. The pointer refers to an object owned by ServerList.
const TKorvelServer* TKorvelServerManager::UnreachableServer() const {
  for (const auto& server : ServerList) {
    if (FServersFromConfig.count(server->Credentials.ServerName) != 0 &&
        server->FailedResult != kDownloadFetched) {
      return server.get();
    }
  }
  return nullptr;
}

bool TKorvelServerManager::CataloguesCheckedWithin(std::time_t maxAgeSeconds, std::time_t now) {
  CollectServersFromConfig();
  for (const auto& server : ServerList) {
    if (FServersFromConfig.count(server->Credentials.ServerName) == 0) continue;
    const std::time_t checked = server->LastGoodCheck();
    // A time of 0 means never checked, and a time after now means the clock was set back, so its
    // age is unknown. The limit itself is already too old: with 3600 seconds and a check at 1000,
    // the answer is true at 4599 and false at 4600.
    if (checked == 0 || checked > now || now - checked >= maxAgeSeconds) return false;
  }
  return true;
}

void TKorvelServerManager::AddFeedDownloads(TDownloadFileDataList& list) {
  TKorvelDefaultServer& server = *FDefaultServer;
  TCredentials credentials;
  // A copy, because the address is changed for each feed while the default server must keep its
  // own.
  credentials.CopyFrom(server.Credentials);

  TKorvelServer::BackupXmlTo(server.NewsXml, server.NewsXmlBackup, server.NewsLoaded);
  credentials.ServerAddress = NewsFeedAddress();
  // The server path is empty because the address already names the whole feed.
  list.Items.push_back(MakeEntry("", server.NewsXml, credentials));

  // NewsLoaded stands for both feeds, so a failure of either one holds back both backups.
  TKorvelServer::BackupXmlTo(server.KBXml, server.KBXmlBackup, server.NewsLoaded);
  credentials.ServerAddress = KnowledgeBaseFeedAddress();
  list.Items.push_back(MakeEntry("", server.KBXml, credentials));
}

void TKorvelServerManager::DownloadUpdates(TRunMode runMode) {
  // Stored before the catalogues are collected, because CollectServersFromConfig adds the
  // silent-update server only in that mode.
  FAppRunMode = runMode;
  // One batch at a time: a second request while the worker is busy posts nothing, though its run
  // mode has been taken over.
  if (FRunState == rsDownloading) return;
  if (!DownloadManyFilesTaskController) {
    // Posting nowhere would leave the manager waiting for an answer that never comes.
    throw std::runtime_error("No download worker for catalogues and feeds");
  }

  auto list = std::make_unique<TDownloadFileDataList>();
  AddCatalogueDownloads(*list);
  AddFeedDownloads(*list);
  list->RetMsgID = kMsgDownloadXMLFilesComplete;
  DownloadManyFilesTaskController->Send(kMsgDownloadXMLFiles, ObjectValue(std::move(list)));
  // Set last, so that an exception while the list is built or sent leaves the state as it was and
  // a later call can try again.
  FRunState = rsDownloading;
}

// Meant to follow the worker's answer, when the files are no longer being written. Both results
// point to objects that the manager keeps, so the caller must not delete them.
void TKorvelServerManager::LoadUpdatesFromXML(TKorvelApplications*& applications,
                                              TKorvelNews*& news, TRunMode runMode) {
  FRunState = rsStandby;
  // Emptied before the servers reload, because its entries point into their lists.
  FAppsFromServers.ClearItems();
  NewUpdatesAvailable = false;
  FAppRunMode = runMode;

  CollectServersFromConfig();
  for (const auto& server : ServerList) {
    if (FServersFromConfig.count(server->Credentials.ServerName) == 0) continue;
    server->LoadApplicationFromXml(runMode);
    // An unattended run leaves NewUpdatesAvailable false, whatever the catalogues bring.
    if (runMode != runSilentUpdate) {
      NewUpdatesAvailable = NewUpdatesAvailable || server->NewItemAvailable;
    }
  }

  FKorvelNews = FDefaultServer->LoadNewsFromXml();
  NewNewsAvailable = FKorvelNews->NewItemsAvailable();

  // Merging comes after all the loads, since it reads the servers' lists as they are at this
  // moment.
  applications = &Applications();
  news = FKorvelNews;
}

// Rebuilds the combined list in the order of ServerList. The same name offered by two servers
// appears twice here; Applications picks between them later.
void TKorvelServerManager::MergeServerApplications() {
  FAppsFromServers.ClearItems();
  FApplicationDictionary.clear();
  auto merge = [this](TKorvelApplication* application) {
    FAppsFromServers.AddItem(application);
    FApplicationDictionary.emplace(application->Name, application);
  };
  for (const auto& server : ServerList) {
    const TKorvelApplications& offered = server->Applications;
    // A release-channel server contributes the client's own application and nothing else, while
    // the other channels contribute their whole catalogue.
    if (SameTextTrimmed(server->Credentials.ServerName, kReleaseChannelName)) {
      if (TKorvelApplication* client = offered.GetApplicationByName(kClientApplicationName)) {
        merge(client);
      }
      continue;
    }
    for (int i = 0; i < offered.ApplicationCount(); ++i) merge(offered.Items(i));
  }
}

// Hands the offered names with their servers to the configuration, except in a silent update,
// which adds nothing to it.
void TKorvelServerManager::RegisterNewApplications() {
  if (FAppRunMode == runSilentUpdate) return;
  std::vector<TConfiguredApplication> offered;
  offered.reserve(static_cast<std::size_t>(FAppsFromServers.ApplicationCount()));
  for (int i = 0; i < FAppsFromServers.ApplicationCount(); ++i) {
    const TKorvelApplication& application = *FAppsFromServers.Items(i);
    TConfiguredApplication entry;
    entry.Name = application.Name;
    entry.Credentials.CopyFrom(application.Credentials);
    offered.push_back(std::move(entry));
  }
  Configuration().AddApplications(offered);
  // The configuration may now name servers it did not name before, so the set of those taking part
  // is collected again.
  CollectServersFromConfig();
}

// The first configured entry with the application's name decides, and later ones are not looked
// at. If "Tool" is configured for "Connect-Beta", the offer from that channel is accepted and one
// from "Connect-Beta-External" is not. A name that is not configured is refused, unless nothing is
// configured at all; then the default server's offers are accepted.
bool TKorvelServerManager::IsChosenServer(const TKorvelApplication& application) const {
  const TConfiguration& configuration = Configuration();
  if (configuration.KorvelApplications.empty()) {
    return SameTextTrimmed(application.Credentials.ServerName,
                           FDefaultServer->Credentials.ServerName);
  }
  for (const auto& entry : configuration.KorvelApplications) {
    if (SameTextTrimmed(entry->Name, application.Name)) {
      return SameTextTrimmed(entry->Credentials.ServerName, application.Credentials.ServerName);
    }
  }
  return false;
}

// Merges, registers, then filters. Registering has to come before the filter, because
// IsChosenServer looks up each application in the configuration. The returned list is refilled on
// every call, so a reference kept from an earlier call shows the new content.
TKorvelApplications& TKorvelServerManager::Applications() {
  MergeServerApplications();
  RegisterNewApplications();

  FRelevantApplications.ClearItems();
  std::set<std::string> taken;
  for (int i = 0; i < FAppsFromServers.ApplicationCount(); ++i) {
    TKorvelApplication* application = FAppsFromServers.Items(i);
    // Blanks at the ends and case are ignored, so "Tool" and " tool " count as one application and
    // the earlier acceptable offer is kept.
    const std::string key = FoldCase(TrimText(application->Name));
    if (taken.count(key) != 0) continue;
    // The application named for the silent update is taken without asking which server the
    // configuration chose for it.
    const bool silentTarget =
        SameTextTrimmed(application->Name, FSilentUpdateConfig.ApplicationName);
    if (silentTarget || IsChosenServer(*application)) {
      FRelevantApplications.AddItem(application);
      taken.insert(key);
    }
    if (silentTarget) {
      TCredentials silent;
      silent.CopyFrom(application->Credentials);
      // The address and the rest come from the server that made the offer, but the name stays as
      // the silent-update configuration spells it. The result is stored in the server's own
      // application object, not in a copy.
      silent.ServerName = FSilentUpdateConfig.ServerName;
      application->SilentUpdateCredentials.CopyFrom(silent);
    }
  }
  return FRelevantApplications;
}

}  // namespace korvel
