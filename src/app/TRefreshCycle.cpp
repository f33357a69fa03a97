/*
 * Drives the catalogue refresh from its triggers (start, button, timer) to the display of the
 * result. Refresh and OnTimerTick ask the server manager for a batch; its answer comes back later
 * through DoDisplayUpdates, or through BatchFailed when the worker died. Both end in HandleBatch,
 * which settles the download state, reloads the catalogues, sets the timer and the button and, in
 * an unattended run, starts the update or ends the run with a reason. Throughout, result code 1
 * means success and any other value a failure.
 */
#include "app/TRefreshCycle.h"

#include <ctime>
#include <filesystem>

#include "app/TApplicationOperations.h"
#include "app/TMainController.h"
#include "app/TUnattendedOutcome.h"
#include "catalogue/TKorvelApplications.h"
#include "common/FormatText.h"
#include "common/MessageDialogs.h"
#include "common/MessageTexts.h"
#include "common/Translate.h"
#include "config/NetworkUtils.h"
#include "platform/FileIo.h"
#include "servers/TKorvelServer.h"
#include "startup/HiddenSettings.h"
#include "transfer/TProxyServer.h"
#include "transfer/TransferFailureText.h"

namespace korvel {

TRefreshCycle::TRefreshCycle(TMainController& controller) : m_controller(controller) {}

// Shows the local copies first, then decides whether a download is needed. A pending self-update
// goes ahead of both the automatic-refresh flag and the download.
void TRefreshCycle::RefreshContent() {
  if (!m_controller.IsBusy()) {
    m_controller.LoadUpdatesFromXML();
    m_controller.LoadContent();
  }
  if (m_controller.ApplicationsLoaded() && m_controller.IsSelfUpdatePending()) {
    m_controller.Operations().TrySelfUpdate();
    return;
  }
  TKorvelServerManager& manager = m_controller.KorvelServerManager();
  TKorvelDefaultServer& defaultServer = manager.DefaultServer();
  const bool haveCopies =
      RegularFileExists(defaultServer.AppXml()) && RegularFileExists(defaultServer.NewsXml);
  if (IsRuntimeFlagSet(kAutoRefreshOff)) return;
  // One missing file is enough to download at once, whatever the age of the other.
  if (!haveCopies) {
    Refresh();
    return;
  }
  // Copies from an hour ago would be shown as the current state until the timer's first tick,
  // an interval later.
  const std::time_t intervalSeconds = DefaultInterval() / 1000;
  // The connection is tested here as well as in Refresh, because Refresh would show a warning box
  // in runBasic although usable copies are already on screen.
  if (!manager.CataloguesCheckedWithin(intervalSeconds, std::time(nullptr)) &&
      IsInternetAvailable())
    Refresh();
}

// A refresh that cannot start ends according to the run mode: an unattended run has to be failed
// explicitly, since no batch would follow to end it, while runBasic warns about a missing
// connection.
void TRefreshCycle::Refresh() {
  const TRunMode mode = m_controller.AppRunMode();
  if (m_controller.IsBusy()) {
    if (mode == runSilentUpdate)
      m_controller.FailUnattendedRun(MessageTexts().ConnectionFailedNoNetwork, ErrorKind::kBusy);
    return;
  }
  if (mode == runBasic) TProxyServer::GetInstance().EnsureProxyServerSettings();
  if (!IsInternetAvailable()) {
    if (mode == runBasic) {
      ShowWarningMessage(MessageTexts().ConnectionFailedNoNetwork, MessageTexts().ApplicationTitle);
    } else if (mode == runSilentUpdate) {
      m_controller.FailUnattendedRun(MessageTexts().ConnectionFailedNoNetwork, ErrorKind::kNetwork);
    }
    return;
  }
  UpdateRefreshTimer();
  // The read marks have to be stored before the batch arrives, because its handling reloads the
  // catalogues and the content made from them.
  m_controller.View().SaveNewsReadState(true);
  m_controller.KorvelServerManager().DownloadUpdates(mode);
  // Comes after DownloadUpdates because the button follows the run state, which that call can
  // change.
  UpdateRefreshButton();
}

void TRefreshCycle::OnTimerTick() {
  // Reloading the catalogues replaces the application objects, and with them the handles of
  // the workers of a running operation.
  if (m_controller.IsBusy()) return;
  if (m_controller.IsSelfUpdatePending()) {
    m_controller.Operations().TrySelfUpdate();
    return;
  }
  m_controller.KorvelServerManager().DownloadUpdates(m_controller.AppRunMode());
  UpdateRefreshButton();
}

void TRefreshCycle::DoDisplayUpdates(std::unique_ptr<TDownloadFileDataList> list) {
  int failedResult = 1;
  if (list) {
    // Signature entries are dropped first, so their results count neither in the noted outcome nor
    // in the code picked below.
    TKorvelServerManager::DropSignatureEntries(*list);
    m_controller.KorvelServerManager().NoteBatchOutcome(*list, std::time(nullptr));
    for (const auto& entry : list->Items) {
      // The first failure decides the code: results 1, -2, -1 give -2.
      if (entry && entry->DownloadResult != 1) {
        failedResult = entry->DownloadResult;
        break;
      }
    }
  }
  HandleBatch(failedResult);
}

// A lost batch must not pass as a success, so a code of 1 is turned into 0, the general download
// failure.
void TRefreshCycle::BatchFailed(int code) { HandleBatch(code == 1 ? 0 : code); }

// The order matters: the download state must be final before AfterCatalogueDownload picks the
// interval from it, and the interval must be set before UpdateRefreshTimer starts the timer. The
// catalogues are reloaded after a failure too, so the content shown comes from whatever copies are
// there.
void TRefreshCycle::HandleBatch(int failedResult) {
  TKorvelServerManager& manager = m_controller.KorvelServerManager();
  manager.DownloadState = dsSuccessful;
  m_lastFailedResult = failedResult;
  if (failedResult != 1) {
    HandleDownloadError(failedResult);
    manager.DownloadState = dsFailed;
  }
  m_controller.LoadUpdatesFromXML();
  const std::string refusal = manager.CatalogueRefusal();
  // A refused catalogue counts as a failed download: retried sooner, nothing announced.
  if (!refusal.empty()) manager.DownloadState = dsFailed;
  m_controller.LoadContent();
  m_controller.View().SetServerStatus(ServerStatusText());
  AfterCatalogueDownload();
  UpdateRefreshTimer();
  UpdateRefreshButton();

  if (m_controller.AppRunMode() != runSilentUpdate) return;
  // An unattended run stops at a refused catalogue instead of updating from the copy kept
  // before it: whoever runs it must learn that the server is not to be trusted.
  if (refusal.empty() && m_controller.Operations().StartSilentUpdate()) return;
  // StartSilentUpdate can return false after the run has already ended; a second failure must not
  // be reported then.
  if (m_controller.Terminated()) return;
  const TSilentUpdateConfig& silent = manager.SilentUpdateConfig();
  std::string reason;
  std::string kind;
  // The refusal is tested first because it also sets dsFailed, and the next branch would report it
  // as a transfer problem.
  if (!refusal.empty()) {
    reason = refusal;
    kind = ErrorKind::kTrust;
  } else if (manager.DownloadState == dsFailed) {
    reason = DownloadErrorText(failedResult);
    // Codes without a text of their own, such as -5 for a lost batch, get the general message, so
    // the run does not fail without a reason.
    if (reason.empty()) reason = MessageTexts().CatalogueDownloadFailed;
    const std::string status = ServerStatusText();
    if (!status.empty()) reason += "\n" + status;
    kind = DownloadResultKind(failedResult);
    // The transfer says better than the result code whether the server or the way to it failed.
    if (const TKorvelServer* server = manager.UnreachableServer()) {
      // A status of 400 or more means that a server did answer, so 404 gives kServer. A curl error
      // or a timeout without such a status gives kNetwork. With neither, the kind derived from the
      // result code stands.
      if (server->FailedOutcome.Status >= 400) {
        kind = ErrorKind::kServer;
      } else if (server->FailedOutcome.CurlCode != 0 || server->FailedOutcome.TimedOut) {
        kind = ErrorKind::kNetwork;
      }
    }
  } else {
    // The catalogue arrived but no update was started. The lookup tells an application the
    // catalogue lacks from one without a suitable version; a missing application list counts as
    // the former.
    const TKorvelApplications* applications = m_controller.AppsManager();
    const TKorvelApplication* application =
        applications ? applications->GetApplicationByName(silent.ApplicationName) : nullptr;
    reason = application == nullptr
                 ? FormatText(MessageTexts().NothingToUpdateNoApplication.c_str(),
                              silent.ServerName, silent.ApplicationName)
                 : FormatText(MessageTexts().NothingToUpdateNoVersion.c_str(), silent.ServerName,
                              silent.ApplicationName);
    kind = application == nullptr ? ErrorKind::kNoSuchApplication : ErrorKind::kNoSuchVersion;
  }
  m_controller.FailUnattendedRun(reason, kind);
}

void TRefreshCycle::AfterCatalogueDownload() {
  TKorvelServerManager& manager = m_controller.KorvelServerManager();
  TRefreshTimer& timer = m_controller.RefreshTimer();
  // The early return leaves the tray icon as it was, so a failed check does not withdraw an
  // earlier announcement. This method sets the interval and leaves starting the timer to
  // UpdateRefreshTimer.
  if (manager.RunState() != rsStandby || manager.DownloadState != dsSuccessful) {
    timer.SetInterval(kFailedRefreshInterval);
    return;
  }
  timer.SetInterval(DefaultInterval());
  const bool newItems = manager.NewNewsAvailable || manager.NewUpdatesAvailable;
  m_controller.View().UpdateTrayIcon(newItems);
  // The popup is kept to runSilent; in the other modes the tray icon alone tells of new items.
  if (m_controller.AppRunMode() == runSilent && newItems) m_controller.View().ShowNewItemsPopup();
}

// Warns in runBasic alone, and stays quiet for codes without a text, such as -5.
void TRefreshCycle::HandleDownloadError(int code) {
  if (m_controller.AppRunMode() != runBasic) return;
  std::string text = DownloadErrorText(code);
  if (text.empty()) return;
  // The general text alone does not tell which server failed or how.
  const std::string status = ServerStatusText();
  if (!status.empty()) text += "\n\n" + status;
  ShowWarningMessage(text, MessageTexts().ApplicationTitle);
}

// Empty when no server is marked unreachable, which makes the view hide its status line.
std::string TRefreshCycle::ServerStatusText() const {
  const TKorvelServer* server = m_controller.KorvelServerManager().UnreachableServer();
  return server == nullptr ? std::string() : UnreachableServerText(*server);
}

std::string TRefreshCycle::UnreachableServerText(const TKorvelServer& server) {
  const std::string reason = TransferFailureReason(server.FailedOutcome, server.FailedResult);
  const std::time_t checked = server.LastGoodCheck();
  std::string since = TranslateText("It has not answered yet.");
  // Zero stands for no successful check so far and keeps the "not answered yet" sentence.
  if (checked != 0) {
    std::tm local{};
    // Starts empty so that a failed time conversion yields an empty time instead of undefined
    // characters. The format needs 16 characters, as in "2015-02-03 08:05", and its terminator.
    char when[32] = "";
    if (::localtime_r(&checked, &local) != nullptr)
      std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
    since = FormatText(TranslateText("Last successful check: %s.").c_str(), std::string(when));
  }
  // A translation has to keep both placeholders in this order, first the address and then the
  // reason.
  return FormatText(TranslateText("The update server could not be reached: %s (%s).").c_str(),
                    server.FailedUrl, reason) +
         " " + since;
}

std::string TRefreshCycle::DownloadErrorText(int code) {
  const TMessageTexts& texts = MessageTexts();
  switch (code) {
    case 0:
      return texts.CatalogueDownloadFailed;
    case -1:
      return texts.ConnectionFailed;
    case -2:
      return texts.RepositoryNotFound;
    case -4:
      return texts.ProxyConnectionFailed;
    // An empty text tells callers that the code has no message: HandleDownloadError then shows
    // nothing, and HandleBatch falls back to the general one.
    default:
      return std::string();
  }
}

// The result is in milliseconds, as the division by 1000 in RefreshContent shows. When both flags
// are set, the internal-user interval wins.
int TRefreshCycle::DefaultInterval() const {
  if (IsRuntimeFlagSet(kKvlInternalUser)) return kInternalUserRefreshInterval;
  if (IsRuntimeFlagSet(kDefaultCheckInterval30Sec)) return kShortRefreshInterval;
  return kDefaultRefreshInterval;
}

void TRefreshCycle::UpdateRefreshTimer() {
  TRefreshTimer& timer = m_controller.RefreshTimer();
  // All three conditions must hold: an unattended run is not repeated by the timer, and a tick
  // during a download or a running operation would be of no use.
  const bool run = m_controller.AppRunMode() != runSilentUpdate &&
                   m_controller.KorvelServerManager().RunState() == rsStandby &&
                   !m_controller.IsBusy();
  if (run) {
    timer.Start();
  } else {
    timer.Stop();
  }
}

void TRefreshCycle::UpdateRefreshButton() {
  // Depends on the download state machine alone; a running operation does not grey out the button,
  // and Refresh itself turns such a click away.
  m_controller.View().SetRefreshEnabled(m_controller.KorvelServerManager().RunState() == rsStandby);
}

}  // namespace korvel
