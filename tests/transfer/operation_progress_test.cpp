#include "transfer/TOperationProgress.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

using namespace std::chrono_literals;
using TStep = TOperationProgress::TStep;

const TOperationProgress::TClock::time_point kStart{};

TEST(OperationProgress, OneBarSpansTheDownloadAndThenTheCopy) {
  // 600 bytes to download, then two files of 100 and 300 bytes to put in place.
  TOperationProgress progress("Demo", 600, {100, 300});
  progress.Enter(TStep::Download, 2, kStart);
  auto report = progress.Advance(1, 300, "Step 1/2: Downloading a.bin...", kStart);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->AppName, "Demo");
  EXPECT_EQ(report->SetupName, "Step 1/2: Downloading a.bin...");
  EXPECT_EQ(std::make_pair(report->Step, report->MaxStep), std::make_pair(300, 1000));
  EXPECT_EQ(std::make_pair(report->FileNumber, report->FileCount), std::make_pair(1, 2));
  EXPECT_EQ(report->DoneBytes, 300u);
  EXPECT_EQ(report->TotalBytes, 600u);

  report = progress.Advance(2, 600, "Step 1/2: Downloading b.bin...", kStart + 1s);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->Step, 600);
  EXPECT_EQ(report->SetupName, "Step 1/2: Downloading b.bin...");

  // The copy step starts where the download ended and names its own figures.
  report = progress.Announce("Step 2/2: Installing...", kStart + 2s);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->Step, 600);
  EXPECT_EQ(report->SetupName, "Step 2/2: Installing...");
  EXPECT_EQ(report->DoneBytes, 0u);
  EXPECT_EQ(report->TotalBytes, 400u);
  report = progress.AdvanceCopy(0, "Step 2/2: Installing a.bin...", kStart + 3s);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->Step, 700);
  EXPECT_EQ(std::make_pair(report->FileNumber, report->FileCount), std::make_pair(1, 2));
  // The last file is shown however soon it comes: the bar ends full.
  report = progress.AdvanceCopy(1, "Step 2/2: Installing b.bin...", kStart + 3s + 1ms);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->Step, 1000);
  EXPECT_EQ(report->DoneBytes, 400u);
  // A step once left is not entered again.
  progress.Enter(TStep::Download, 2, kStart + 4s);
  EXPECT_EQ(progress.Settle(kStart + 4s)->Step, 1000);
}

TEST(OperationProgress, AtMostOneReportPerIntervalButEveryStepStartAndEndIsShown) {
  TOperationProgress progress("Demo", 1000, {1000});
  progress.Enter(TStep::Download, 1, kStart);
  EXPECT_NE(progress.Advance(1, 10, "", kStart), nullptr) << "the first of a step";
  EXPECT_EQ(progress.Advance(1, 20, "", kStart + 50ms), nullptr);
  EXPECT_EQ(progress.Advance(1, 30, "", kStart + 99ms), nullptr);
  auto report = progress.Advance(1, 40, "", kStart + 100ms);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->DoneBytes, 40u) << "a report carries the latest figures";
  EXPECT_EQ(progress.Advance(1, 50, "", kStart + 150ms), nullptr);
  ASSERT_NE(progress.Settle(kStart + 151ms), nullptr);
  EXPECT_NE(progress.Announce("Step 2/2: Installing...", kStart + 152ms), nullptr);
}

TEST(OperationProgress, FiguresNeverGoBackNorPastTheTotal) {
  TOperationProgress progress("Demo", 1000, {});
  progress.Enter(TStep::Download, 3, kStart);
  progress.Advance(2, 700, "", kStart);
  // A transfer that starts its file again, or a connection that reports an earlier file.
  auto report = progress.Advance(1, 200, "", kStart + 1s);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->DoneBytes, 700u);
  EXPECT_EQ(report->FileNumber, 2);
  // A server that sends more than was listed does not push the bar past its end.
  report = progress.Advance(3, 5000, "", kStart + 2s);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->DoneBytes, 1000u);
  EXPECT_EQ(report->Step, 1000);
}

TEST(OperationProgress, SpeedAndTimeLeftFollowTheRecentPace) {
  TOperationProgress progress("Demo", 100'000'000, {});
  progress.Enter(TStep::Download, 1, kStart);
  auto report = progress.Advance(1, 100'000, "", kStart + 200ms);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->BytesPerSecond, 0u) << "too early to tell";
  EXPECT_EQ(report->SecondsLeft, -1);

  // 1 MB/s for ten seconds...
  for (int second = 1; second <= 10; ++second) {
    report = progress.Advance(1, second * 1'000'000ull, "", kStart + second * 1s);
  }
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->BytesPerSecond, 1'000'000u);
  EXPECT_EQ(report->SecondsLeft, 90);
  // ...then 4 MB/s: after a few seconds the figures are those of the new pace alone.
  for (int second = 1; second <= 6; ++second) {
    report =
        progress.Advance(1, 10'000'000ull + second * 4'000'000ull, "", kStart + 10s + second * 1s);
  }
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->BytesPerSecond, 4'000'000u);
  EXPECT_EQ(report->SecondsLeft, 17) << "66 MB left at 4 MB/s, rounded up";
}

TEST(OperationProgress, ListedSizesThatAreNoWholeNumberCountAsNothing) {
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"123", 123}, {" 42 ", 42}, {"", 0}, {"-1", 0}, {"12kB", 0}, {"99999999999999999999999", 0}};
  for (const auto& [size, bytes] : cases) {
    TValidityData entry;
    entry.Size = size;
    EXPECT_EQ(ListedBytesOf(entry), bytes) << '"' << size << '"';
  }
}

}  // namespace
}  // namespace korvel
