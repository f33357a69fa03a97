// Knows every server the client takes applications from, fetches their catalogues and the feeds
// in one batch, loads them with fall-back to the backups, merges the applications of all
// servers and picks, per application, the copy from the server chosen in the configuration.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/TKorvelApplications.h"
#include "config/TConfiguration.h"
#include "config/TCredentials.h"
#include "news/TKorvelNews.h"
#include "servers/TKorvelDefaultServer.h"
#include "servers/TKorvelServer.h"
#include "startup/TRunMode.h"
#include "transfer/TDownloadFileDataList.h"
#include "workers/TTaskControl.h"

namespace korvel {

enum TRunState : std::uint8_t { rsStandby, rsDownloading };
enum TDownloadState : std::uint8_t { dsFailed, dsSuccessful };

// Everything here runs on the interface thread; only the posted batch list crosses to the
// download worker, and it is not touched here afterwards.
class TKorvelServerManager {
 public:
  // configuration: the store that holds the per-application server choices; null means the
  // process's one (AppContext). It must outlive the manager. Builds the server list from the
  // start-time runtime flags.
  explicit TKorvelServerManager(TConfiguration* configuration = nullptr);
  ~TKorvelServerManager();
  TKorvelServerManager(const TKorvelServerManager&) = delete;
  TKorvelServerManager& operator=(const TKorvelServerManager&) = delete;

  // Posts one batch (message 28) with every enabled catalogue and both feeds to
  // DownloadManyFilesTaskController, backing up each local copy that last loaded just before it
  // can be overwritten. Does nothing while a batch is under way. Throws std::runtime_error when
  // no batch worker has been set.
  void DownloadUpdates(TRunMode runMode);

  // Loads what the last batch (or the previous run) left on disk and hands back the relevant
  // applications and the feed object. Ends the rsDownloading state.
  void LoadUpdatesFromXML(TKorvelApplications*& applications, TKorvelNews*& news, TRunMode runMode);

  // Removes the catalogue signatures and timestamps from a returned batch: whether they arrived
  // is judged when their catalogues are loaded, with a clearer message than a failed download.
  static void DropSignatureEntries(TDownloadFileDataList& list);
  // The refusal of the first enabled server whose catalogue the last load refused; empty when
  // none was refused.
  std::string CatalogueRefusal() const;

  // Records, for every server whose catalogue the returned batch asked for, whether it came and
  // otherwise from where and why not; now is the time of the answer (seconds since the epoch).
  void NoteBatchOutcome(const TDownloadFileDataList& list, std::time_t now);
  // The first enabled server whose catalogue the last batch could not fetch; null when every
  // one answered (or no batch returned yet).
  const TKorvelServer* UnreachableServer() const;
  // Whether every enabled server delivered or confirmed its catalogue within maxAgeSeconds
  // before now; a time after now (a clock set back) does not count as recent.
  bool CataloguesCheckedWithin(std::time_t maxAgeSeconds, std::time_t now);

  // Merges the applications of all servers, teaches the configuration new application names,
  // and returns the applications the client shows and manages (not owning).
  TKorvelApplications& Applications();

  // Stores the unattended-update arguments and appends a server for the channel they name
  // (every call appends another).
  void SetSilentUpdateConfig(const TSilentUpdateConfig& config);
  const TSilentUpdateConfig& SilentUpdateConfig() const { return FSilentUpdateConfig; }

  // True while every server of the list is a "Connect-Release" server.
  bool IsInReleaseMode() const;

  // Whether application comes from the server the configuration chose for its name (with no
  // choices stored at all: from the default server).
  bool IsChosenServer(const TKorvelApplication& application) const;

  // Fills ServersFromConfig with the enabled servers: the default server, every listed server
  // for internal and beta users, the servers the configuration names, and the silent-update
  // channel.
  void CollectServersFromConfig();
  // AppsFromServers and ApplicationDictionary from every server's catalogue, in list order.
  void MergeServerApplications();
  // Stores a server choice for every application name the configuration does not know yet.
  void RegisterNewApplications();

  const std::vector<std::unique_ptr<TKorvelServer>>& KorvelServers() const { return ServerList; }
  TKorvelDefaultServer& DefaultServer() { return *FDefaultServer; }
  TKorvelNews* KorvelNews() const { return FKorvelNews; }
  TRunState RunState() const { return FRunState; }
  // The run mode given with the last batch or load.
  TRunMode AppRunMode() const { return FAppRunMode; }
  const std::map<std::string, TCredentials>& ServersFromConfig() const {
    return FServersFromConfig;
  }
  const TKorvelApplications& AppsFromServers() const { return FAppsFromServers; }
  const std::map<std::string, TKorvelApplication*>& ApplicationDictionary() const {
    return FApplicationDictionary;
  }

  // Set by the main window when a batch returns.
  TDownloadState DownloadState = dsSuccessful;
  // The last load found new versions on an enabled server / new feed items; the main window
  // clears them once it has told the user.
  bool NewUpdatesAvailable = false;
  bool NewNewsAvailable = false;
  // The long-lived batch download worker; set by the main window before the first batch.
  std::shared_ptr<TTaskControl> DownloadManyFilesTaskController;

 private:
  void BuildServerList();
  void AddCatalogueDownloads(TDownloadFileDataList& list);
  void AddFeedDownloads(TDownloadFileDataList& list);
  TConfiguration& Configuration() const;

  TConfiguration* FConfiguration;
  // Name -> first merged application of that name (not owning).
  std::map<std::string, TKorvelApplication*> FApplicationDictionary;
  // Enabled servers by exact name; copies, rebuilt from the configuration on every use.
  std::map<std::string, TCredentials> FServersFromConfig;
  std::vector<std::unique_ptr<TKorvelServer>> ServerList;
  std::unique_ptr<TKorvelDefaultServer> FDefaultServer;
  TKorvelApplications FAppsFromServers{false};
  TKorvelNews* FKorvelNews = nullptr;
  TKorvelApplications FRelevantApplications{false};
  TRunState FRunState = rsStandby;
  TSilentUpdateConfig FSilentUpdateConfig;
  TRunMode FAppRunMode = runBasic;
};

}  // namespace korvel
