// Feed publish dates: splitting, English month names and the RSS date form.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace korvel {

// A calendar date and time of day in local time, as the news list shows and sorts it. No time
// zone is stored or applied: a feed's "+0200" and "GMT" give the same clock time. Millisecond
// resolution because the current time, used as a fall-back, carries milliseconds.
using LocalDateTime = std::chrono::local_time<std::chrono::milliseconds>;

// The date-time value zero: 30 December 1899, 00:00, the start of the program's day count.
LocalDateTime ZeroDateTime();

// The current local date and time, read from the system clock and time zone.
LocalDateTime CurrentLocalDateTime();

// Splits text at a one-character separator; the text and every part are trimmed of blanks, and
// an empty (or blank) text gives no parts.
std::vector<std::string> SplitText(const std::string& text, char separator);

// The month number 1..12 of an English three-letter abbreviation ("Jan".."Dec"), compared
// trimmed and ignoring case; -1 when it is none of them.
int MonthFromAbbreviation(const std::string& text);

// Turns an RSS publish date ("Tue, 03 Feb 2015 08:05:09 +0000") into a local date-time. Never
// fails: a text too short or without a numeric day or year, or without a readable time, gives
// `now`; an impossible calendar date gives ZeroDateTime(). The zone is ignored. A two-digit
// year means 2000-2049 (00-49) or 1950-1999 (50-99).
LocalDateTime ParseFeedDate(const std::string& text, LocalDateTime now);

// As above, falling back to the current local date and time.
LocalDateTime ParseFeedDate(const std::string& text);

}  // namespace korvel
