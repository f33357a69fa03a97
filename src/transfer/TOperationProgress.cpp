/*
 * Keeps the byte counts of a download step followed by a copy step and turns them into reports on
 * a bar from 0 to 1000. Calls that touch this state take the mutex and pass on to the Locked
 * methods, which expect it to be held. Entering a step resets its counts, advancing can only raise
 * them, and building a report clears the due flag and restarts the interval.
 */
#include "transfer/TOperationProgress.h"

#include <algorithm>

namespace korvel {

namespace {

// The bar's resolution: fine enough to move with every few hundred kilobytes of a large file,
// and bytes of many gigabytes would not fit the bar's int.
constexpr std::int32_t kBarSteps = 1000;
// The speed is measured over this much of the recent past: long enough to be steady, short
// enough to follow a connection that speeds up or slows down.
constexpr auto kSpeedWindow = std::chrono::seconds(4);
// Less than this gives a speed that jumps about with every buffer.
constexpr auto kShortestMeasure = std::chrono::milliseconds(500);

// Gives one entry more than there are files: sizes 10, 0, 5 become 0, 10, 10, 15, so entry i is
// what precedes file i and the last is the sum. The leading 0 keeps back() valid for an empty
// list.
std::vector<std::uint64_t> RunningTotals(const std::vector<std::uint64_t>& sizes) {
  std::vector<std::uint64_t> totals{0};
  totals.reserve(sizes.size() + 1);
  for (const std::uint64_t size : sizes) totals.push_back(totals.back() + size);
  return totals;
}

}  // namespace

// m_copyBytes is read from m_copiedBefore, so the header must keep declaring m_copiedBefore first.
TOperationProgress::TOperationProgress(std::string appName, std::uint64_t downloadBytes,
                                       std::vector<std::uint64_t> copySizes,
                                       TClock::duration interval)
    : m_appName(std::move(appName)),
      m_downloadBytes(downloadBytes),
      m_copiedBefore(RunningTotals(copySizes)),
      m_copyBytes(m_copiedBefore.back()),
      m_interval(interval) {}

void TOperationProgress::Enter(TStep step, std::int32_t fileCount, TClock::time_point now) {
  std::lock_guard guard(m_mutex);
  EnterLocked(step, fileCount, now);
}

void TOperationProgress::EnterLocked(TStep step, std::int32_t fileCount, TClock::time_point now) {
  // m_step already starts as Download, so m_entered is what tells the first entry into that step
  // from a repeated one. A late call from another worker leaves the running counts alone.
  if (step < m_step || (step == m_step && m_entered)) return;
  m_step = step;
  m_entered = true;
  m_fileNumber = 0;
  m_fileCount = fileCount;
  m_done = 0;
  m_due = true;
  m_samples.clear();
  // The zero sample is the baseline for the new step's speed; samples of the step before count
  // other bytes.
  m_samples.emplace_back(now, 0);
}

std::unique_ptr<TProgressReport> TOperationProgress::Advance(std::int32_t fileNumber,
                                                             std::uint64_t doneBytes,
                                                             std::string text,
                                                             TClock::time_point now) {
  std::lock_guard guard(m_mutex);
  return AdvanceLocked(fileNumber, doneBytes, std::move(text), now);
}

std::unique_ptr<TProgressReport> TOperationProgress::AdvanceLocked(std::int32_t fileNumber,
                                                                   std::uint64_t doneBytes,
                                                                   std::string text,
                                                                   TClock::time_point now) {
  m_fileNumber = std::max(m_fileNumber, fileNumber);
  // The cap at the listed size keeps the bar within its step when more bytes arrive than listed,
  // and keeps the bytes left in ReportLocked from wrapping below zero. With 1000 listed, 700 then
  // 300 stays 700, and 1200 becomes 1000.
  m_done = std::min(std::max(m_done, doneBytes), StepBytes(m_step));
  if (!text.empty()) m_text = std::move(text);
  if (m_samples.empty() || now - m_samples.back().first >= m_interval)
    m_samples.emplace_back(now, m_done);
  if (!m_due && now - m_lastReport < m_interval) return nullptr;
  return ReportLocked(now);
}

std::unique_ptr<TProgressReport> TOperationProgress::AdvanceCopy(std::size_t index,
                                                                 std::string text,
                                                                 TClock::time_point now) {
  std::lock_guard guard(m_mutex);
  const std::size_t count = m_copiedBefore.size() - 1;
  EnterLocked(TStep::Copy, static_cast<std::int32_t>(count), now);
  // An index past the list still enters the step but reports nothing; index + 1 below must stay
  // inside the totals.
  if (index >= count) return nullptr;
  if (index + 1 == count) m_due = true;
  return AdvanceLocked(static_cast<std::int32_t>(index + 1), m_copiedBefore[index + 1],
                       std::move(text), now);
}

std::unique_ptr<TProgressReport> TOperationProgress::Announce(std::string text,
                                                              TClock::time_point now) {
  std::lock_guard guard(m_mutex);
  EnterLocked(TStep::Copy, static_cast<std::int32_t>(m_copiedBefore.size() - 1), now);
  // Unlike in AdvanceLocked, an empty text here replaces the one shown.
  m_text = std::move(text);
  return ReportLocked(now);
}

std::unique_ptr<TProgressReport> TOperationProgress::Settle(TClock::time_point now) {
  std::lock_guard guard(m_mutex);
  return ReportLocked(now);
}

std::uint64_t TOperationProgress::SpeedLocked(TClock::time_point now) {
  // The oldest sample kept is the last one at or before the window's start, so the measure
  // spans the whole window once the step has run that long.
  while (m_samples.size() > 1 && now - m_samples[1].first >= kSpeedWindow) m_samples.pop_front();
  if (m_samples.empty()) return 0;
  const auto [since, doneThen] = m_samples.front();
  // A stalled step gives 0, and the unsigned subtraction below needs m_done to be the larger.
  // 12,000,000 bytes gained over 4 seconds give 3,000,000.
  if (now - since < kShortestMeasure || m_done <= doneThen) return 0;
  const double seconds = std::chrono::duration<double>(now - since).count();
  return static_cast<std::uint64_t>(static_cast<double>(m_done - doneThen) / seconds);
}

std::unique_ptr<TProgressReport> TOperationProgress::ReportLocked(TClock::time_point now) {
  m_due = false;
  m_lastReport = now;
  // Once copying starts, the whole download share counts as done, even if fewer bytes were
  // reported. With 300 to download, 100 to copy and 50 copied, the bar stands at 350 / 400 * 1000
  // = 875.
  const std::uint64_t before = m_step == TStep::Copy ? m_downloadBytes : 0;
  const std::uint64_t total = m_downloadBytes + m_copyBytes;
  auto report = std::make_unique<TProgressReport>();
  report->MaxStep = kBarSteps;
  if (total > 0) {
    report->Step = static_cast<std::int32_t>(static_cast<double>(before + m_done) /
                                             static_cast<double>(total) * kBarSteps);
  } else if (m_step == TStep::Copy && m_fileCount > 0) {
    // Only empty files: the files themselves are what moves.
    report->Step = static_cast<std::int32_t>(static_cast<std::int64_t>(m_fileNumber) * kBarSteps /
                                             m_fileCount);
  }
  report->Step = std::clamp(report->Step, 0, kBarSteps);
  report->SetupName = m_text;
  report->AppName = m_appName;
  report->FileNumber = m_fileNumber;
  report->FileCount = m_fileCount;
  report->DoneBytes = m_done;
  report->TotalBytes = StepBytes(m_step);
  report->BytesPerSecond = SpeedLocked(now);
  // Rounded up, so unfinished work never shows 0 seconds: 1001 bytes left at 500 a second give 3.
  // Without a speed the field keeps its -1, and the division by zero is avoided.
  if (report->BytesPerSecond > 0) {
    report->SecondsLeft = static_cast<std::int64_t>(
        (report->TotalBytes - m_done + report->BytesPerSecond - 1) / report->BytesPerSecond);
  }
  return report;
}

// The order of ValidityData fixes the index that AdvanceCopy expects for each file.
std::shared_ptr<TOperationProgress> MakeOperationProgress(
    const std::string& appName, const std::vector<TPackageFile>& downloads,
    const TValidityCheck& list) {
  std::uint64_t downloadBytes = 0;
  for (const TPackageFile& entry : downloads) downloadBytes += ListedBytesOf(*entry);
  std::vector<std::uint64_t> copySizes;
  copySizes.reserve(list.ValidityData.size());
  for (const auto& entry : list.ValidityData) copySizes.push_back(ListedBytesOf(*entry));
  return std::make_shared<TOperationProgress>(appName, downloadBytes, std::move(copySizes));
}

}  // namespace korvel
