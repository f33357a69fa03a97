/*
 * Pins how the publication date of a feed item is split and read. SplitText breaks up the text,
 * MonthFromAbbreviation reads the month name, and ParseFeedDate turns the whole into a local date
 * and time. Two fallbacks are kept apart: text without the expected form gives the caller's
 * current time, while a well-formed date that does not exist gives ZeroDateTime.
 */
#include "news/FeedDates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace korvel {
namespace {

using namespace std::chrono;

// Builds a time from its parts without checking them. A day past the end of the month would roll
// over, 31 February 2015 becoming 3 March, so expected values must be real dates.
LocalDateTime At(int y, unsigned m, unsigned d, int hh, int mm, int ss, int ms = 0) {
  return LocalDateTime(local_days(year(y) / month(m) / day(d)).time_since_epoch()) + hours(hh) +
         minutes(mm) + seconds(ss) + milliseconds(ms);
}

TEST(SplitText, TrimsEveryPartAndSkipsRunsOfBlanks) {
  struct Case {
    std::string text;
    char separator;
    std::vector<std::string> parts;
  };
  // With a blank as separator, runs of blanks count as one and no empty parts arise. With a comma,
  // each separator counts: " a , b ," gives "a", "b" and an empty last part.
  const Case cases[] = {
      {"", ' ', {}},
      {" \t ", ' ', {}},
      {"Tue,  03   Feb 2015", ' ', {"Tue,", "03", "Feb", "2015"}},
      {"  one  ", ' ', {"one"}},
      {" a , b ,", ',', {"a", "b", ""}},
      {",x", ',', {"", "x"}},
      {"a,,b", ',', {"a", "", "b"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitText(c.text, c.separator), c.parts) << "text: \"" << c.text << "\"";
  }
}

TEST(MonthFromAbbreviation, EnglishNamesTrimmedAnyCaseElseMinusOne) {
  // Only the three-letter form counts, so the full name "June" fails just as the too short "Ju"
  // does.
  const std::pair<std::string, int> cases[] = {
      {"Jan", 1}, {"feb", 2}, {"MAY", 5}, {" Sep ", 9}, {"Dec", 12},
      {"Fev", -1}, {"June", -1}, {"Ju", -1}, {"", -1}, {"Mär", -1},
  };
  for (const auto& [text, month] : cases) {
    EXPECT_EQ(MonthFromAbbreviation(text), month) << "text: \"" << text << "\"";
  }
}

TEST(ParseFeedDate, ReadsTheRssFormAndFallsBackAsTheRulesSay) {
  // The odd milliseconds make the fallback recognisable: a result equal to now must be the value
  // passed in, not a parsed time, which has whole seconds.
  const LocalDateTime now = At(2024, 6, 1, 12, 34, 56, 789);
  const LocalDateTime expected = At(2015, 2, 3, 8, 5, 9);
  struct Case {
    std::string text;
    LocalDateTime result;
  };
  // Two-digit years up to 49 fall in the 2000s and those from 50 in the 1900s, so 49 gives 2049
  // and 50 gives 1950. The single digit 0 is not widened and counts as a year out of range, as
  // does 10000. The hour needs two digits: "8:05:09" gives now. A number too long for an int, such
  // as 99999999999, counts as malformed and also gives now.
  const Case cases[] = {
      {"Tue, 03 Feb 2015 08:05:09 +0000", expected},
      {"Tue, 03 feb 2015 08:05:09 GMT", expected},
      {"Tue,  03   Feb 2015 08:05:09", expected},
      {"Tue, 03 Feb 2015 08:05:09 +0200", expected},  // the zone is not applied
      {"Mon, 29 Feb 2016 23:59:59 +0000", At(2016, 2, 29, 23, 59, 59)},
      {"Sat, 01 Jan 0001 00:00:00 +0000", At(1, 1, 1, 0, 0, 0)},
      {"Thu, 01 Jan 04 19:48:21 GMT", At(2004, 1, 1, 19, 48, 21)},  // two-digit years
      {"Fri, 31 Dec 49 23:59:59 GMT", At(2049, 12, 31, 23, 59, 59)},
      {"Sun, 01 Jan 50 00:00:00 GMT", At(1950, 1, 1, 0, 0, 0)},
      {"Wed, 03 Feb 99 08:05:09 GMT", At(1999, 2, 3, 8, 5, 9)},
      {"Tue, 31 Feb 2015 08:05:09 +0000", ZeroDateTime()},
      {"Tue, 29 Feb 2015 08:05:09 +0000", ZeroDateTime()},
      {"Tue, 03 Fev 2015 08:05:09 +0000", ZeroDateTime()},
      {"Tue, 00 Feb 2015 08:05:09 +0000", ZeroDateTime()},
      {"Tue, 03 Feb 0 08:05:09 +0000", ZeroDateTime()},
      {"Tue, 03 Feb 10000 08:05:09 +0000", ZeroDateTime()},
      {"Tue, 31 Feb 2015", ZeroDateTime()},  // the date is judged before the missing time
      {"03 Feb 2015 08:05:09", now},
      {"Tue, 03 Feb 2015", now},
      {"Tue, 03 Feb 2015 8:05:09", now},
      {"Tue, 03 Feb 2015 08:05", now},
      {"Tue, 03 Feb 2015 24:00:00", now},
      {"Tue, 03 Feb 2015 25:00:00", now},
      {"Tue, 03 Feb 2015 08:60:00", now},
      {"Tue, 03 Feb 2015 08:05:xx", now},
      {"Tue, x3 Feb 2015 08:05:09", now},
      {"Tue, 03 Feb 20a5 08:05:09", now},
      {"Tue, 03 Feb 99999999999 08:05:09", now},
      {"", now},
      {"garbage", now},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseFeedDate(c.text, now), c.result) << "text: \"" << c.text << "\"";
  }
}

TEST(ParseFeedDate, ZeroIsTheStartOfTheDayCount) {
  // 30 December 1899 is day zero of OLE Automation dates. It sorts before any real publication
  // date, so items with an impossible date count as very old.
  EXPECT_EQ(ZeroDateTime(), At(1899, 12, 30, 0, 0, 0));
  EXPECT_LT(ZeroDateTime(), At(2015, 2, 3, 8, 5, 9));
}

}  // namespace
}  // namespace korvel
