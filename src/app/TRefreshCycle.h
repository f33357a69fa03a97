// The refresh cycle of the main window: loading what is on disk, the Refresh action, the timer
// and its intervals, and the handling of a returned catalogue batch. Interface thread only.
#pragma once

#include <memory>
#include <string>

#include "transfer/TDownloadFileDataList.h"

namespace korvel {

class TKorvelServer;
class TMainController;

// Interval of the refresh timer at creation and without flags.
inline constexpr int kDefaultRefreshInterval = 3600000;
// With KVL_INTERNALUSER.
inline constexpr int kInternalUserRefreshInterval = 1800000;
// With DEFAULT_CHECK_INTERVAL_30_SEC.
inline constexpr int kShortRefreshInterval = 30000;
// After a catalogue batch that failed.
inline constexpr int kFailedRefreshInterval = 43200000;

class TRefreshCycle {
 public:
  explicit TRefreshCycle(TMainController& controller);

  // Loads the copies on disk, fills the lists, then starts the client's own update when it is
  // pending, or a download when the default server's catalogue or news file is missing or a
  // server's catalogue was last checked longer ago than the refresh interval (unless
  // AUTOREFRESH_OFF; copies that are merely old wait for the network instead of warning). Leaves
  // the lists alone while an operation runs, since reloading replaces the application objects
  // that hold its workers.
  void RefreshContent();
  // The Refresh action: nothing while busy; otherwise a catalogue batch when the network is
  // there, else the no-network warning (runBasic) or the end of the unattended update.
  void Refresh();
  // A tick of the refresh timer. Nothing happens while an operation runs.
  void OnTimerTick();

  // Message 27: records the batch outcome, loads what is on disk, fills the lists, sets the
  // timer, and in runSilentUpdate starts the update or ends the run. list may be null.
  void DoDisplayUpdates(std::unique_ptr<TDownloadFileDataList> list);
  // The batch worker died mid-batch: the same as a batch whose first entry failed with code.
  void BatchFailed(int code);
  // Shows the text of a failed catalogue download (runBasic only).
  void HandleDownloadError(int code);
  // The text HandleDownloadError shows for code; empty for codes without one.
  static std::string DownloadErrorText(int code);
  // The status line for a server whose catalogue the last batch could not fetch: its address,
  // what the server or the transfer answered, and when the catalogue last came.
  static std::string UnreachableServerText(const TKorvelServer& server);
  // The status line for the last batch; empty when every server answered.
  std::string ServerStatusText() const;

  // The interval chosen by the runtime flags.
  int DefaultInterval() const;
  // Runs the timer exactly while the server manager is idle and nothing is busy (never in
  // runSilentUpdate).
  void UpdateRefreshTimer();
  // The Refresh button (and the Applications tab) is enabled only while no batch runs.
  void UpdateRefreshButton();
  // The result code of the first failed entry of the last batch; 1 when none failed.
  int LastFailedResult() const { return m_lastFailedResult; }

 private:
  void AfterCatalogueDownload();
  void HandleBatch(int failedResult);

  TMainController& m_controller;
  int m_lastFailedResult = 1;
};

}  // namespace korvel
