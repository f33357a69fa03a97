/*
 * Builds the progress line from a report: the translated step text first, then each figure the
 * report has a value for, joined by separators. Sizes go through UnitFor and Number, times through
 * DurationText. Nothing is kept between calls, so each line depends on its report alone.
 */
#include "app/ProgressFigures.h"

#include <cstdio>
#include <vector>

#include "common/ByteSizeText.h"
#include "common/FormatText.h"
#include "common/Translate.h"

namespace korvel {

namespace {

constexpr std::uint64_t kKilo = 1000;
constexpr std::uint64_t kMega = kKilo * kKilo;
constexpr std::uint64_t kGiga = kMega * kKilo;

// Between the step's text and the figures, and between the figures.
constexpr const char* kSeparator = " · ";

struct TUnit {
  double Divisor;
  const char* Name;
  int Decimals;
};

// The unit a size is best read in: whole kilobytes below a megabyte, tenths of megabytes, and
// hundredths of gigabytes.
TUnit UnitFor(std::uint64_t bytes) {
  // The limits are powers of 1000, not 1024: 1,000,000 bytes already count as 1 MB.
  if (bytes >= kGiga) return {static_cast<double>(kGiga), "GB", 2};
  if (bytes >= kMega) return {static_cast<double>(kMega), "MB", 1};
  return {static_cast<double>(kKilo), "kB", 0};
}

std::string Number(std::uint64_t bytes, const TUnit& unit) {
  return DecimalFigure(static_cast<double>(bytes) / unit.Divisor, unit.Decimals);
}

}  // namespace

std::string BytesOfText(std::uint64_t done, std::uint64_t total) {
  // The total picks the unit for both numbers, so the unit stays the same while done grows.
  const TUnit unit = UnitFor(total);
  return FormatText(TranslateText("%s of %s").c_str(), Number(done, unit),
                    Number(total, unit) + " " + unit.Name);
}

std::string DurationText(std::int64_t seconds) {
  // A negative duration is shown as "0 s".
  if (seconds < 0) seconds = 0;
  char text[32];
  if (seconds < 60) {
    std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(seconds));
  } else if (seconds < 3600) {
    // Seconds are padded to two digits: 185 gives "3 min 05 s".
    std::snprintf(text, sizeof text, "%lld min %02lld s", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  } else {
    // From an hour on the leftover seconds are cut off, not rounded: 7859 gives "2 h 10 min".
    std::snprintf(text, sizeof text, "%lld h %02lld min", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds % 3600 / 60));
  }
  return text;
}

std::string ProgressLine(const TProgressReport& report) {
  std::string line = TranslateText(report.SetupName);
  std::vector<std::string> figures;
  if (report.FileCount > 0 && report.FileNumber > 0) {
    figures.push_back(FormatText(TranslateText("file %s of %s").c_str(),
                                 std::to_string(report.FileNumber),
                                 std::to_string(report.FileCount)));
  }
  if (report.TotalBytes > 0) figures.push_back(BytesOfText(report.DoneBytes, report.TotalBytes));
  if (report.BytesPerSecond > 0) figures.push_back(ByteSizeText(report.BytesPerSecond) + "/s");
  // A negative SecondsLeft means no estimate. The second test drops the time once all bytes are
  // there, and also when no total is known.
  if (report.SecondsLeft >= 0 && report.DoneBytes < report.TotalBytes) {
    figures.push_back(
        FormatText(TranslateText("%s left").c_str(), DurationText(report.SecondsLeft)));
  }
  // An empty step text gets no separator, so the line never starts with one.
  for (const std::string& figure : figures) line += (line.empty() ? "" : kSeparator) + figure;
  return line;
}

}  // namespace korvel
