/*
 * Covers turning dotted text into four numeric fields and ordering two such texts. Parsing writes
 * only the fields it can read, so the starting values of a TVerVal matter, and one test begins
 * with non-zero fields to show it.
 */
#include "catalogue/VersionNumbers.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(ParseVersion, FillsFieldsFromDottedParts) {
  struct Case {
    const char* text;
    int32_t major, minor, release, build;
  };
  // Each part is read independently: an empty, textual or oversized part leaves its field alone
  // and later parts still count, so 1.99999999999.3 gives 1, 0, 3, 0. A fifth part is ignored.
  const Case cases[] = {
      {"7", 7, 0, 0, 0},           {"7.2", 7, 2, 0, 0},     {"1..3", 1, 0, 3, 0},
      {"2.1.beta", 2, 1, 0, 0},    {"", 0, 0, 0, 0},        {"1.-2", 1, -2, 0, 0},
      {"1.2.3.4.5", 1, 2, 3, 4},   {"1.99999999999.3", 1, 0, 3, 0},
      {"2147483647.-2147483648", 2147483647, -2147483648, 0, 0},
  };
  for (const Case& c : cases) {
    // A fresh value for each row keeps fields of the previous row from showing through unreadable
    // parts.
    TVerVal value;
    ParseVersion(c.text, value);
    EXPECT_EQ(value.Major, c.major) << c.text;
    EXPECT_EQ(value.Minor, c.minor) << c.text;
    EXPECT_EQ(value.Release, c.release) << c.text;
    EXPECT_EQ(value.Build, c.build) << c.text;
  }
}

TEST(ParseVersion, UnreadablePartsKeepPreviousValues) {
  TVerVal value;
  value.Major = 9;
  value.Minor = 8;
  value.Release = 7;
  value.Build = 6;
  // Only the second part is a number, so Minor becomes 5 and the other three fields keep 9, 7 and
  // 6.
  ParseVersion("x.5", value);
  EXPECT_EQ(value.Major, 9);
  EXPECT_EQ(value.Minor, 5);
  EXPECT_EQ(value.Release, 7);
  EXPECT_EQ(value.Build, 6);
  TVerVal copy;
  copy.Assign(value);
  EXPECT_EQ(copy.Major, 9);
  EXPECT_EQ(copy.Build, 6);
}

TEST(CompareVersions, Table) {
  struct Case {
    const char* first;
    const char* second;
    TVersionCompare expected;
  };
  // Numbers are compared only when both texts contain a dot. That makes 1.10 newer than 1.9, while
  // 9 beats 10 because the character 9 sorts after 1. Missing fields count as zero, so 8.2 equals
  // 8.2.0.0.
  const Case cases[] = {
      {"2016.01", "2016.1.0.0", vcEqual},
      {"1.2.3.4", "1.2.3.10", vcSecondIsNewer},
      {"1.2.3.0", "1.2.10.0", vcSecondIsNewer},  // only the third field differs
      {"1.2.10.0", "1.2.3.0", vcFirstIsNewer},
      {"0.0.0.0", "0.0.0.0", vcEqual},
      {"0.0.0.1", "0.0.0.0", vcFirstIsNewer},
      {"1.10", "1.9", vcFirstIsNewer},
      {"8.2", "8.2.0.0", vcEqual},
      {"1.-2", "1.0", vcSecondIsNewer},
      {"Beta", "BETA", vcEqual},      // no dots: text ignoring case
      {"5", "4.9", vcFirstIsNewer},   // one side without a dot compares as text
      {"9", "10", vcFirstIsNewer},
      {"", "1", vcSecondIsNewer},
      {"", "", vcEqual},
      {"3.0", "2.5", vcFirstIsNewer},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareVersions(c.first, c.second), c.expected) << c.first << " vs " << c.second;
  }
}

}  // namespace
}  // namespace korvel
