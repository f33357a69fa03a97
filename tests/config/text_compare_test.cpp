/*
 * Checks text comparison that ignores case, with and without trimming, and the case folding on its
 * own, including letters outside ASCII and broken UTF-8.
 */
#include "config/TextCompare.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(SameTextTrimmed, IgnoresSurroundingWhiteSpaceAndCase) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"  Korvel Designer ", "KORVEL DESIGNER", true},
      {"", "   ", true},
      {"\tName\n", "name", true},
      {"Kor vel", "Korvel", false},
      {"Designer", "Designer 2", false},
      {"\xC3\x84rger", "\xC3\xA4RGER", true},  // non-ASCII letters fold as well
      {"A", "\xC3\x80", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameTextTrimmed(c.a, c.b), c.same) << '"' << c.a << "\" vs \"" << c.b << '"';
  }
}

TEST(CompareTextLocale, OrdersIgnoringCase) {
  EXPECT_EQ(CompareTextLocale("abc", "ABC"), 0);
  EXPECT_LT(CompareTextLocale("alpha", "Beta"), 0);
  EXPECT_GT(CompareTextLocale("Zulu", "beta"), 0);
  EXPECT_LT(CompareTextLocale("", "a"), 0);
}

TEST(FoldCase, KeepsInvalidUtf8Bytes) {
  // The literals are split because a hex escape would otherwise take the following B or b as
  // another digit. C3 opens a two-byte sequence that never ends.
  EXPECT_EQ(FoldCase("A\xFF" "B\xC3"), "a\xFF" "b\xC3");
}

}  // namespace
}  // namespace korvel
