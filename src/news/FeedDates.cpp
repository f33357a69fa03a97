/*
 * Reads the publish date of a feed item by cutting the text at blanks and taking day, month, year
 * and clock from fixed positions. Parsing has two fall-backs instead of an error: the caller's
 * `now` when a needed part is absent or unreadable, and the zero date when the numbers form no
 * real calendar day. The date is judged before the clock, so an impossible day gives the zero date
 * even if the time is unreadable too.
 */
#include "news/FeedDates.h"

#include <cctype>
#include <charconv>
#include <ctime>

#include "config/TextCompare.h"

namespace korvel {

namespace {

// A whole text as a decimal integer with an optional sign; nothing else may follow.
bool ParseDecimal(const std::string& text, int& value) {
  if (text.empty()) return false;
  const char* begin = text.data();
  const char* end = begin + text.size();
  // std::from_chars accepts a minus sign but no plus sign, so a plus is stepped over here; a lone
  // "+" is then refused as empty.
  if (*begin == '+') ++begin;
  if (begin == end) return false;
  auto [next, error] = std::from_chars(begin, end, value);
  // Digits followed by anything else, as in "12a", leave next short of the end and are refused.
  return error == std::errc() && next == end;
}

// Characters from a 1-based position, as far as the text reaches.
std::string CopyAt(const std::string& text, std::size_t position, std::size_t count) {
  if (position - 1 >= text.size()) return std::string();
  return text.substr(position - 1, count);
}

}  // namespace

LocalDateTime ZeroDateTime() {
  using namespace std::chrono;
  return LocalDateTime(local_days(year(1899) / December / 30).time_since_epoch());
}

LocalDateTime CurrentLocalDateTime() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t wholeSeconds = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&wholeSeconds, &local);
  // std::tm counts years from 1900 and months from 0, hence the two corrections.
  const auto date = local_days(year(local.tm_year + 1900) / month(local.tm_mon + 1) / local.tm_mday);
  // std::tm stops at whole seconds, so the milliseconds are taken from the original clock reading.
  const auto fraction = duration_cast<milliseconds>(now.time_since_epoch()) % seconds(1);
  return LocalDateTime(date.time_since_epoch()) + hours(local.tm_hour) + minutes(local.tm_min) +
         seconds(local.tm_sec) + fraction;
}

std::vector<std::string> SplitText(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string rest = TrimText(text);
  if (rest.empty()) return parts;
  // Trimming the rest after each cut swallows repeated blanks: split at ' ', "03  Feb" gives two
  // parts. Another separator keeps empty parts, so "a,,b" split at ',' gives "a", "" and "b".
  for (std::size_t at = rest.find(separator); at != std::string::npos; at = rest.find(separator)) {
    parts.push_back(TrimText(rest.substr(0, at)));
    rest = TrimText(rest.substr(at + 1));
  }
  parts.push_back(rest);
  return parts;
}

int MonthFromAbbreviation(const std::string& text) {
  // English whatever the user's language: feeds always write English month names.
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int index = 0; index < 12; ++index) {
    if (SameTextTrimmed(text, kMonths[index])) return index + 1;
  }
  return -1;
}

LocalDateTime ParseFeedDate(const std::string& text, LocalDateTime now) {
  using namespace std::chrono;
  const std::vector<std::string> parts = SplitText(text, ' ');
  int dayNumber = 0;
  int yearNumber = 0;
  // "Tue, 03 Feb 2015 08:05:09 +0000" splits into six parts; the weekday at 0 and the zone at 5
  // are not read.
  if (parts.size() < 4 || !ParseDecimal(parts[1], dayNumber) || !ParseDecimal(parts[3], yearNumber)) {
    return now;
  }
  // RSS dates may write the year with two digits; read them as the usual window does.
  if (parts[3].size() == 2 && std::isdigit(static_cast<unsigned char>(parts[3][0]))) yearNumber += yearNumber < 50 ? 2000 : 1900;
  const int monthNumber = MonthFromAbbreviation(parts[2]);
  if (yearNumber < 1 || yearNumber > 9999 || monthNumber < 1 || dayNumber < 1 || dayNumber > 31) {
    return ZeroDateTime();
  }
  const year_month_day date{year(yearNumber), month(static_cast<unsigned>(monthNumber)),
                            day(static_cast<unsigned>(dayNumber))};
  // The range test above lets 29 February through for every year; this refuses it for 2015 and
  // accepts it for 2016.
  if (!date.ok()) return ZeroDateTime();

  if (parts.size() < 5) return now;
  const std::string& clock = parts[4];
  int hour = 0;
  int minute = 0;
  int second = 0;
  // The fields sit at characters 1, 4 and 7, so the hour needs two digits: "8:05:09" gives "8:"
  // and falls back to `now`. So does "08:05", whose seconds are empty.
  if (!ParseDecimal(CopyAt(clock, 1, 2), hour) || !ParseDecimal(CopyAt(clock, 4, 2), minute) ||
      !ParseDecimal(CopyAt(clock, 7, 2), second)) {
    return now;
  }
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return now;
  return LocalDateTime(local_days(date).time_since_epoch()) + hours(hour) + minutes(minute) +
         seconds(second);
}

// Reads the clock on each call; to give several undated items the same time, pass one `now` to the
// other overload.
LocalDateTime ParseFeedDate(const std::string& text) {
  return ParseFeedDate(text, CurrentLocalDateTime());
}

}  // namespace korvel
