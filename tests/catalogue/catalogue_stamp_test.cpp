/*
 * Checks how a catalogue's serial number and expiry are read from its root element, and how the
 * expiry is written for people. ParseUtcTime accepts one exact form of date and gives seconds
 * since 1970, or nothing. ReadFrom applies equally strict rules to the attributes, so a malformed
 * value makes the whole stamp unreadable instead of counting as absent.
 */
#include "catalogue/TCatalogueStamp.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace korvel {
namespace {

TEST(ParseUtcTime, ReadsOnlyTheOneFormAndRealDates) {
  struct TCase {
    const char* text;
    std::optional<std::time_t> seconds;
  };
  // The start of 1970 is a valid 0, which is why failure is an empty optional and not a zero. The
  // rows with "2027-1-13", a trailing space, and "+027" have the right length of 20 characters, so
  // checking the length alone would let them pass.
  const TCase cases[] = {
      {"2027-01-13T12:00:00Z", 1799841600},
      {"2028-02-29T23:59:59Z", 1835481599},
      {"1970-01-01T00:00:00Z", 0},
      {"2027-02-29T00:00:00Z", std::nullopt},  // no leap year
      {"2100-02-29T00:00:00Z", std::nullopt},  // century without leap day
      {"2027-13-01T00:00:00Z", std::nullopt},
      {"2027-04-31T00:00:00Z", std::nullopt},
      {"2027-01-13T24:00:00Z", std::nullopt},
      {"2027-01-13T12:60:00Z", std::nullopt},
      {"2027-01-13T12:00:00", std::nullopt},
      {"2027-01-13T12:00:00+01:00", std::nullopt},
      {"2027-01-13 12:00:00Z", std::nullopt},
      {"2027-1-13T12:00:00Z ", std::nullopt},
      {"+027-01-13T12:00:00Z", std::nullopt},
      {"2027-01-13t12:00:00z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseUtcTime(c.text), c.seconds) << c.text;
}

TEST(TCatalogueStamp, ReadsSerialAndExpiryFromTheRootAndRefusesMalformedOnes) {
  struct TCase {
    const char* catalogue;
    bool readable;
    std::uint64_t serial;
    std::optional<std::time_t> expires;
  };
  // A missing serial reads as 0, but an empty one is refused. Spaces around the number are
  // allowed, and the largest 64-bit value is accepted while one more is refused instead of
  // wrapping round to 0.
  const TCase cases[] = {
      {"<Applications/>", true, 0, std::nullopt},
      {"<Applications Serial=\"42\" Expires=\"2027-01-13T12:00:00Z\"><Application/></Applications>",
       true, 42, 1799841600},
      {"<Applications Serial=\" 18446744073709551615 \"/>", true, 18446744073709551615ull,
       std::nullopt},
      // Only the root's attributes count.
      {"<Applications><Application Serial=\"5\"/></Applications>", true, 0, std::nullopt},
      {"<Applications Serial=\"18446744073709551616\"/>", false, 0, std::nullopt},
      {"<Applications Serial=\"-1\"/>", false, 0, std::nullopt},
      {"<Applications Serial=\"+1\"/>", false, 0, std::nullopt},
      {"<Applications Serial=\"1.5\"/>", false, 0, std::nullopt},
      {"<Applications Serial=\"\"/>", false, 0, std::nullopt},
      {"<Applications Expires=\"tomorrow\"/>", false, 0, std::nullopt},
      {"<Applications Serial=\"3\"", false, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    TCatalogueStamp stamp;
    EXPECT_EQ(stamp.ReadFrom(c.catalogue), c.readable) << c.catalogue;
    // After a refusal the fields are not checked, so callers should not rely on what they hold
    // then.
    if (!c.readable) continue;
    EXPECT_EQ(stamp.Serial, c.serial) << c.catalogue;
    EXPECT_EQ(stamp.Expires, c.expires) << c.catalogue;
  }
}

TEST(TCatalogueStamp, WritesTheExpiryForPeople) {
  TCatalogueStamp stamp;
  EXPECT_EQ(stamp.ExpiresText(), "");
  stamp.Expires = 1835481599;
  EXPECT_EQ(stamp.ExpiresText(), "2028-02-29 23:59:59 UTC");
}

}  // namespace
}  // namespace korvel
