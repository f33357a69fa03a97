/*
 * Checks that numbers are written and read with a dot whatever the process locale says, and that
 * unreadable text yields the caller's default. CommaLocale creates the hostile condition for one
 * scope, and the remaining cases pin down the output form, the accepted input and the round trip.
 */
#include "common/NumberFormat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

namespace korvel {
namespace {

// Switches LC_NUMERIC to a locale that writes decimals with a comma, for one test.
class CommaLocale {
 public:
  CommaLocale() {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string because a later setlocale call may overwrite the text the pointer
    // refers to.
    m_previous = previous != nullptr ? previous : "C";
    m_active = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr ||
               std::setlocale(LC_NUMERIC, "de_DE.utf8") != nullptr;
  }
  ~CommaLocale() { std::setlocale(LC_NUMERIC, m_previous.c_str()); }
  bool Active() const { return m_active; }

 private:
  std::string m_previous;
  bool m_active = false;
};

TEST(NumberFormat, FloatToDotStrIgnoresCommaLocale) {
  CommaLocale locale;
  ASSERT_TRUE(locale.Active()) << "the German locale de_DE.UTF-8 is not installed";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  // Without this proof that the C library now writes a comma, the checks below could pass without
  // testing anything.
  ASSERT_EQ(std::string(probe), "1,5") << "locale did not switch the decimal separator";

  EXPECT_EQ(FloatToDotStr(1.5), "1.5");
  EXPECT_EQ(DotStrToFloatDef("1.5", 0), 1.5);
  EXPECT_EQ(DotStrToFloatDef("1,5", -1), -1);
}

TEST(NumberFormat, FloatToDotStrGeneralForm) {
  struct Case { double value; const char* text; };
  // Output has at most 15 significant digits: the 18-digit integer is rounded and moves to
  // exponent form, while 1234567.125 fits and stays plain. Negative zero loses its sign.
  const Case cases[] = {
      {0, "0"}, {-0.0, "0"}, {42, "42"}, {-2.25, "-2.25"}, {0.1, "0.1"},
      {1234567.125, "1234567.125"}, {1.0 / 3, "0.333333333333333"},
      {1e20, "1E20"}, {1.5e-7, "1.5E-7"}, {123456789012345678.0, "1.23456789012346E17"},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToDotStr(c.value), c.text) << c.value;
}

TEST(NumberFormat, DotStrToFloatDefWholeTextOnly) {
  struct Case { const char* text; double expected; };
  const double def = -99;
  // Surrounding blanks are accepted, but trailing letters, a second sign or an overflowing value
  // such as 1e999 give the default.
  const Case cases[] = {
      {"2.5", 2.5}, {" 2.5 ", 2.5}, {"+3", 3}, {"-0.75", -0.75}, {"1E3", 1000}, {"1e-2", 0.01},
      {"", def}, {"   ", def}, {"2.5x", def}, {"1,5", def}, {"+-1", def}, {"1.000,5", def},
      {"abc", def}, {"1e999", def},
  };
  for (const Case& c : cases) EXPECT_EQ(DotStrToFloatDef(c.text, def), c.expected) << '"' << c.text << '"';
}

TEST(NumberFormat, RoundTripsThroughText) {
  for (double value : {3.14159265358979, 1e-300, 65536.0, -1.0 / 7}) {
    const double back = DotStrToFloatDef(FloatToDotStr(value), 0);
    // The tolerance scales with the value because 15 digits do not reproduce every double exactly.
    EXPECT_NEAR(back, value, std::abs(value) * 1e-14) << FloatToDotStr(value);
  }
}

}  // namespace
}  // namespace korvel
