/*
 * Pins the wording of download progress: byte counts, durations and the full line that joins them
 * to the step text. Sizes use decimal units, 1 kB being 1000 bytes.
 */
#include "app/ProgressFigures.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(ProgressFigures, SizesAndDurationsReadInTheirBestUnit) {
  // Both figures in the total's unit, so that they compare at a glance.
  struct Sizes {
    std::uint64_t done, total;
    const char* text;
  };
  // The total picks the unit and the decimals, none for kB, one for MB and two for GB, so 500'000
  // of 64'000'000 reads as 0.5 MB, not 500 kB.
  const Sizes sizes[] = {
      {0, 0, "0 of 0 kB"},
      {120'000, 900'000, "120 of 900 kB"},
      {500'000, 64'000'000, "0.5 of 64.0 MB"},
      {64'000'000, 64'000'000, "64.0 of 64.0 MB"},
      {350'000'000, 1'250'000'000, "0.35 of 1.25 GB"},
  };
  for (const Sizes& size : sizes) EXPECT_EQ(BytesOfText(size.done, size.total), size.text) << size.total;

  // A negative duration reads as 0. 185 s is 3 x 60 + 5, with the seconds padded to two digits;
  // 7800 s is 2 x 3600 + 600, and the hour form shows no seconds.
  const std::pair<std::int64_t, const char*> durations[] = {
      {-3, "0 s"},        {0, "0 s"},          {59, "59 s"},
      {60, "1 min 00 s"}, {185, "3 min 05 s"}, {7800, "2 h 10 min"},
  };
  for (const auto& [seconds, text] : durations) EXPECT_EQ(DurationText(seconds), text) << seconds;
}

TEST(ProgressFigures, TheLineShowsOnlyWhatIsKnown) {
  struct Case {
    const char* name;
    TProgressReport report;
    const char* line;
  };
  const auto with = [](std::int32_t number, std::int32_t count, std::uint64_t done,
                       std::uint64_t total, std::uint64_t speed, std::int64_t left) {
    TProgressReport report(0, 1000, "Step 1/2: Downloading big.bin...", "Demo");
    report.FileNumber = number;
    report.FileCount = count;
    report.DoneBytes = done;
    report.TotalBytes = total;
    report.BytesPerSecond = speed;
    report.SecondsLeft = left;
    return report;
  };
  // A total of 0 drops the size part, a speed of 0 the speed, and -1 or 0 seconds the time left.
  // The 21 s is handed in as SecondsLeft, not worked out from size and speed.
  const Case cases[] = {
      {"a report without figures", TProgressReport(3, 7, "Step 2/2: Copying...", "Demo"),
       "Step 2/2: Copying..."},
      {"before the speed is known", with(1, 3, 0, 64'000'000, 0, -1),
       "Step 1/2: Downloading big.bin... · file 1 of 3 · 0.0 of 64.0 MB"},
      {"under way", with(2, 3, 21'400'000, 64'000'000, 2'100'000, 21),
       "Step 1/2: Downloading big.bin... · file 2 of 3 · 21.4 of 64.0 MB · 2.1 MB/s · 21 s left"},
      {"done: no time left to show", with(3, 3, 64'000'000, 64'000'000, 2'100'000, 0),
       "Step 1/2: Downloading big.bin... · file 3 of 3 · 64.0 of 64.0 MB · 2.1 MB/s"},
      {"only empty files", with(2, 5, 0, 0, 0, -1),
       "Step 1/2: Downloading big.bin... · file 2 of 5"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgressLine(c.report), c.line) << c.name;
}

}  // namespace
}  // namespace korvel
