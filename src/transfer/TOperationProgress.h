// The progress of one install or update as one bar over all of its bytes: first the package
// files still to be downloaded, then the files of the version as they are put in place. The
// workers that take turns on the operation share it (the install worker, the package batch and
// the batch's second connection), so every call is thread-safe. It also decides when a report is
// due: at most one per interval, because every report crosses to the window's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/TValidityCheck.h"
#include "catalogue/TValidityData.h"
#include "transfer/TPackageFile.h"
#include "transfer/TProgressReport.h"

namespace korvel {

// Most often the window is told of an operation's progress.
inline constexpr auto kOperationProgressInterval = std::chrono::milliseconds(100);

class TOperationProgress {
 public:
  using TClock = std::chrono::steady_clock;

  // The steps of the operation, in the order they run.
  enum class TStep : std::uint8_t { Download, Copy };

  // downloadBytes: the listed sizes of the files to download; copySizes: the listed size of
  // each file the copy step goes through, in its order. The bar spans both.
  TOperationProgress(std::string appName, std::uint64_t downloadBytes,
                     std::vector<std::uint64_t> copySizes,
                     TClock::duration interval = kOperationProgressInterval);

  // Starts a step, once: a step already entered or passed is not started again. Its counts start
  // at zero and its first report is due whatever the time.
  void Enter(TStep step, std::int32_t fileCount, TClock::time_point now = TClock::now());
  // The step's bytes done so far (a smaller figure than an earlier one keeps the earlier: a
  // transfer that starts again does not move the bar back), the file being worked on and the
  // text naming it. A report when one is due, else null.
  std::unique_ptr<TProgressReport> Advance(std::int32_t fileNumber, std::uint64_t doneBytes,
                                           std::string text,
                                           TClock::time_point now = TClock::now());
  // The copy step has reached the file at index (of copySizes) and is through those before it
  // and this one; the step is entered first when needed. The last file's report is always due.
  std::unique_ptr<TProgressReport> AdvanceCopy(std::size_t index, std::string text,
                                               TClock::time_point now = TClock::now());
  // Enters the copy step when needed and shows text with the figures as they are, at once: a
  // new text names what happens from now on.
  std::unique_ptr<TProgressReport> Announce(std::string text,
                                            TClock::time_point now = TClock::now());
  // The last figures again, due whatever the time: the end of a step is always shown.
  std::unique_ptr<TProgressReport> Settle(TClock::time_point now = TClock::now());

  std::uint64_t StepBytes(TStep step) const {
    return step == TStep::Download ? m_downloadBytes : m_copyBytes;
  }

 private:
  void EnterLocked(TStep step, std::int32_t fileCount, TClock::time_point now);
  std::unique_ptr<TProgressReport> AdvanceLocked(std::int32_t fileNumber, std::uint64_t doneBytes,
                                                 std::string text, TClock::time_point now);
  std::unique_ptr<TProgressReport> ReportLocked(TClock::time_point now);
  // Bytes a second over the last few seconds of the step; 0 while that cannot be told yet.
  std::uint64_t SpeedLocked(TClock::time_point now);

  const std::string m_appName;
  const std::uint64_t m_downloadBytes;
  std::vector<std::uint64_t> m_copiedBefore;  // bytes of the copy step before each file, and in all
  const std::uint64_t m_copyBytes;
  const TClock::duration m_interval;

  std::mutex m_mutex;
  TStep m_step = TStep::Download;
  bool m_entered = false;
  std::int32_t m_fileNumber = 0;
  std::int32_t m_fileCount = 0;
  std::uint64_t m_done = 0;
  std::string m_text;
  bool m_due = true;
  TClock::time_point m_lastReport{};
  std::deque<std::pair<TClock::time_point, std::uint64_t>> m_samples;  // of the step, oldest first
};

// The progress of an operation that downloads `downloads` and then goes through the files of
// `list`.
std::shared_ptr<TOperationProgress> MakeOperationProgress(
    const std::string& appName, const std::vector<TPackageFile>& downloads,
    const TValidityCheck& list);

}  // namespace korvel
