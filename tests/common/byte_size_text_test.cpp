#include "common/ByteSizeText.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(ByteSizeText, ReadsInDecimalUnitsWithOneDecimalBelowTen) {
  const struct {
    std::uint64_t Bytes;
    const char* Text;
  } cases[] = {
      {0, "0 bytes"},      {1, "1 byte"},          {999, "999 bytes"},
      {1000, "1.0 kB"},    {9949, "9.9 kB"},       {9950, "10 kB"},
      {999499, "999 kB"},  {999500, "1.0 MB"},     {212000000, "212 MB"},
      {95400000, "95 MB"}, {3200000000, "3.2 GB"}, {18446744073709551615ULL, "18 EB"},
  };
  for (const auto& row : cases) EXPECT_EQ(ByteSizeText(row.Bytes), row.Text) << row.Bytes;
}

}  // namespace
}  // namespace korvel
