// What the configuration dialog decides, without the toolkit: the settings it shows, the server
// panel's rows and the working copy of the server choices, Save (with the safe move of the
// download cache) and Clear cache. It edits the process's configuration (AppContext).
// Interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/TServerRow.h"
#include "config/TConfiguredApplication.h"
#include "config/TCredentials.h"

namespace korvel {

class TKorvelServer;

enum class TConfigurationSave {
  Saved,              // everything stored; the dialog closes
  InvalidRepository,  // the repository text cannot be a folder; nothing after step 3 stored
  CacheNotMoved       // the cache stays where it was, and so does the repository setting
};

// How the program goes on after the first run's dialogs.
enum class TFirstRunOutcome { GoOn, GoOnSilently, EndProgram };

class TConfigurationLogic {
 public:
  TConfigurationLogic();

  // The server manager's servers (not owned); null when the caller has none.
  const std::vector<std::unique_ptr<TKorvelServer>>* KorvelServersList = nullptr;
  // Clears a cache folder; may be empty.
  std::function<void(const std::string&)> ClearCacheProc;
  // Shows the firewall notice during the first run's Save; true when it was closed with OK.
  // Without it the notice counts as confirmed.
  std::function<bool()> ShowFirewallNotice;

  // Save ran: the caller reloads the configuration.
  bool NeedsUpdate() const { return FNeedsUpdate; }
  // The first run's firewall notice was not closed with OK; the caller then goes on in silent
  // mode when automatic checking is on, and ends the program otherwise.
  bool FirewallNoticeRefused() const { return FFirewallNoticeRefused; }

  // The values the dialog opens with.
  bool FirstRun() const;
  bool AutoUpdate() const;
  // The repository, or the shared cache folder when none is set.
  std::string RepositoryText() const;
  // After the first run, for internal and beta users only.
  bool ServerPanelWanted() const;

  // Fills the working copy from the configuration's applications and returns one row for each
  // of them, in configuration order.
  std::vector<TServerRow> BuildServerRows();
  // A server was picked in a row: stores the credentials of the first server of that name.
  void ServerSelected(const std::string& appName, const std::string& serverName);
  // Copies all four fields into the working copy's entry of that name, if there is one.
  void StoreServerChoice(const std::string& appName, const TCredentials& credentials);
  const std::vector<TConfiguredApplication>& TempKorvelApplications() const {
    return FTempKorvelApplications;
  }
  // True when some configuration entry and the working-copy entry of the same name (ignoring
  // case) hold identical credentials; false with an empty working copy. Asked after the
  // dialog closed: after Save it is true whenever rows were built.
  bool AppCredentialsChanged() const;

  // Save (also "&Next"). A repository text that cannot be a folder is reported in an
  // information box; a cache that cannot be moved keeps the old repository and is reported in
  // a warning naming the file. Automatic checking also switches the start at log-on.
  TConfigurationSave Save(bool autoUpdate, const std::string& repositoryText);
  // Clear cache: asks first; true (the dialog closes) when the person agreed.
  bool ClearCache();

  // The welcome dialog's "Do not check": automatic checking and the first run end, the file is
  // written and the start at log-on removed.
  static void DeclineAutomaticChecking();
  // A first-run firewall notice that was not confirmed sends the client to the notification
  // area when automatic checking is on and ends it otherwise; the choices are stored either way.
  static TFirstRunOutcome FirstRunOutcome(bool firewallNoticeRefused);

 private:
  bool MoveCacheSafely(const std::string& oldCache, const std::string& newCache);

  bool FNeedsUpdate = false;
  bool FFirewallNoticeRefused = false;
  std::vector<TConfiguredApplication> FTempKorvelApplications;
};

}  // namespace korvel
