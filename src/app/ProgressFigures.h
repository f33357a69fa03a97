// The line above an application's progress bar: what is being done, and for a step that counts
// bytes, how far it is ("file 3 of 12 · 21.4 of 64.0 MB · 2.1 MB/s · 20 s left").
#pragma once

#include <cstdint>
#include <string>

#include "transfer/TProgressReport.h"

namespace korvel {

// done and total in the unit of total, so that they compare at a glance: "840 of 900 kB",
// "21.4 of 64.0 MB", "0.35 of 1.25 GB" (translated).
std::string BytesOfText(std::uint64_t done, std::uint64_t total);
// "45 s", "3 min 05 s", "2 h 10 min".
std::string DurationText(std::int64_t seconds);
// The report's text (translated) followed by the figures it carries; figures that are not known
// yet (speed, time left) are left out, as is everything for a report without figures.
std::string ProgressLine(const TProgressReport& report);

}  // namespace korvel
