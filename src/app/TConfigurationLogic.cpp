/*
 * Backs the editing and saving of the client's settings: automatic update, download repository and
 * the server chosen for each application. BuildServerRows copies the configured applications into
 * FTempKorvelApplications, ServerSelected changes only those copies, and Save hands them to the
 * shared configuration, so the rows must be built before a choice can be stored. Save also moves
 * the download cache when the repository changes, and returns to the old repository if that move
 * fails. The remaining methods clear the cache on request and settle how the first run continues.
 */
#include "app/TConfigurationLogic.h"

#include <filesystem>
#include <system_error>

#include "app/CacheMover.h"
#include "common/FormatText.h"
#include "common/MessageDialogs.h"
#include "common/MessageTexts.h"
#include "common/Translate.h"
#include "config/AppContext.h"
#include "config/Folders.h"
#include "config/TextCompare.h"
#include "servers/TKorvelServer.h"
#include "startup/HiddenSettings.h"

namespace korvel {

namespace {

// "/data/cache" becomes "/data/cache/", while a text that already ends in "/" or is empty comes
// back unchanged.
std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

TConfigurationLogic::TConfigurationLogic() = default;

bool TConfigurationLogic::FirstRun() const { return AppContext::Configuration().FirstRun; }

bool TConfigurationLogic::AutoUpdate() const { return AppContext::Configuration().AutoUpdate; }

// With no repository configured, the shared cache folder stands in for it. If that text is passed
// back to Save, it is stored as an explicit repository.
std::string TConfigurationLogic::RepositoryText() const {
  const std::string& repository = AppContext::Configuration().Repository;
  return repository.empty() ? GetSharedCacheFolder() : repository;
}

// Stays false during the first run, whatever kind of user started the program.
bool TConfigurationLogic::ServerPanelWanted() const {
  return !FirstRun() && (InternalUserAtStart() || BetaUserAtStart());
}

std::vector<TServerRow> TConfigurationLogic::BuildServerRows() {
  const TConfiguration& config = AppContext::Configuration();
  // Building the rows again discards choices that have not been saved.
  FTempKorvelApplications.clear();
  std::vector<TServerRow> rows;
  for (const auto& entry : config.KorvelApplications) {
    TConfiguredApplication copy;
    copy.Name = entry->Name;
    copy.Credentials.CopyFrom(entry->Credentials);
    FTempKorvelApplications.push_back(copy);

    TServerRow row;
    row.AppName = entry->Name;
    if (KorvelServersList != nullptr) {
      for (const auto& server : *KorvelServersList) {
        if (server->Applications.GetApplicationByName(entry->Name) != nullptr) {
          row.ServerNames.push_back(server->Credentials.ServerName);
        }
      }
    }
    // The first server is the preselection until the loop below finds the configured one. With
    // servers "A" and "B" and "b" configured, the index goes from 0 to 1, because case is ignored.
    if (row.Visible()) row.SelectedIndex = 0;
    for (std::size_t index = 0; index < row.ServerNames.size(); ++index) {
      if (FoldCase(row.ServerNames[index]) == FoldCase(entry->Credentials.ServerName)) {
        row.SelectedIndex = static_cast<int>(index);
        break;
      }
    }
    rows.push_back(row);
  }
  return rows;
}

// Resolves the displayed name to the credentials of a loaded server. An unknown name, or no server
// list, leaves the copies as they were.
void TConfigurationLogic::ServerSelected(const std::string& appName, const std::string& serverName) {
  if (KorvelServersList == nullptr) return;
  for (const auto& server : *KorvelServersList) {
    if (SameTextTrimmed(server->Credentials.ServerName, serverName)) {
      StoreServerChoice(appName, server->Credentials);
      return;
    }
  }
}

void TConfigurationLogic::StoreServerChoice(const std::string& appName, const TCredentials& credentials) {
  for (TConfiguredApplication& entry : FTempKorvelApplications) {
    // The name must match exactly, including case; BuildServerRows takes the row and the copy from
    // the same entry, so its AppName fits.
    if (entry.Name == appName) {
      entry.Credentials.CopyFrom(credentials);
      return;
    }
  }
}

bool TConfigurationLogic::AppCredentialsChanged() const {
  const TConfiguration& config = AppContext::Configuration();
  for (const TConfiguredApplication& copy : FTempKorvelApplications) {
    for (const auto& entry : config.KorvelApplications) {
      if (FoldCase(entry->Name) == FoldCase(copy.Name) && entry->Credentials.IsSameAs(copy.Credentials)) {
        return true;
      }
    }
  }
  return false;
}

TConfigurationSave TConfigurationLogic::Save(bool autoUpdate, const std::string& repositoryText) {
  TConfiguration& config = AppContext::Configuration();
  config.AutoUpdate = autoUpdate;
  // Must run before FirstRun is cleared below, or the notice would not be shown. Without a
  // callback the notice does not count as refused.
  if (config.FirstRun && ShowFirewallNotice && !ShowFirewallNotice()) FFirewallNoticeRefused = true;
  FNeedsUpdate = true;
  config.FirstRun = false;

  if (TrimText(repositoryText).empty()) {
    ShowInfoMessage(MessageTexts().RepositoryPathInvalid, MessageTexts().ApplicationTitle);
    return TConfigurationSave::InvalidRepository;
  }
  // A folder that cannot be made is still stored as chosen; downloads then report it.
  std::error_code ignored;
  std::filesystem::create_directories(repositoryText, ignored);

  const std::string oldRepository = config.Repository;
  // The cache folder is read once before and once after Repository changes, so that the two
  // locations can be compared and the files moved from one to the other.
  const std::string oldCache = GetKorvelCacheDir();
  config.Repository = WithSeparator(repositoryText);
  const std::string newCache = GetKorvelCacheDir();
  bool moved = true;
  if (!SameCacheFolder(oldCache, newCache)) {
    moved = MoveCacheSafely(oldCache, newCache);
    // Downloads must keep pointing at the folder that still holds the cache.
    if (!moved) config.Repository = oldRepository;
  }
  // Server choices and the logon setting are applied even when the cache stayed where it was.
  config.UpdateApplicationsConfig(FTempKorvelApplications);
  config.ApplyRunAtLogon(config.AutoUpdate);
  return moved ? TConfigurationSave::Saved : TConfigurationSave::CacheNotMoved;
}

// Returns true also when there was nothing to move, so the new repository is kept. Both failures
// tell the person why and return false, on which Save restores the old path.
bool TConfigurationLogic::MoveCacheSafely(const std::string& oldCache, const std::string& newCache) {
  const TCacheMoveResult result = MoveCache(oldCache, newCache, ClearCacheProc);
  const std::string& title = MessageTexts().ApplicationTitle;
  switch (result.Outcome) {
    case TCacheMoveOutcome::Moved:
    case TCacheMoveOutcome::NothingToMove:
      return true;
    case TCacheMoveOutcome::Refused:
      ShowWarningMessage(
          FormatText(TranslateText("The download cache cannot be moved to %s, because that folder "
                                   "and the current cache %s lie inside one another. Please choose "
                                   "another folder.").c_str(),
                     newCache, oldCache),
          title);
      return false;
    case TCacheMoveOutcome::CopyFailed:
      ShowWarningMessage(
          FormatText(TranslateText("The download cache could not be moved to %s, because %s could "
                                   "not be copied there. The cache stays in %s.").c_str(),
                     newCache, result.FailedPath, oldCache),
          title);
      return false;
  }
  // Reached only by an outcome outside the cases above, which counts as a failed move.
  return false;
}

// The result tells whether the person agreed; it is true even when no ClearCacheProc is set.
bool TConfigurationLogic::ClearCache() {
  if (!AskYesNo(MessageTexts().ClearCacheQuestion, MessageTexts().ApplicationTitle)) return false;
  if (ClearCacheProc) ClearCacheProc(GetKorvelCacheDir());
  return true;
}

void TConfigurationLogic::DeclineAutomaticChecking() {
  TConfiguration& config = AppContext::Configuration();
  config.FirstRun = false;
  config.AutoUpdate = false;
  config.WriteConfigData();
  config.ApplyRunAtLogon(false);
}

// A refused notice ends the program only when automatic update is off; with it on, the program
// goes on silently.
TFirstRunOutcome TConfigurationLogic::FirstRunOutcome(bool firewallNoticeRefused) {
  if (!firewallNoticeRefused) return TFirstRunOutcome::GoOn;
  return AppContext::Configuration().AutoUpdate ? TFirstRunOutcome::GoOnSilently : TFirstRunOutcome::EndProgram;
}

}  // namespace korvel
