/*
 * Pins down how RunInListOrder pairs two callbacks: the first does the work for an index, the
 * second receives the indices strictly upwards from 0. The consumer ends the run by returning
 * false, and an exception from the work reaches the caller.
 */
#include "engine/OrderedWork.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace korvel {
namespace {

TEST(RunInListOrder, ConsumesEveryResultInIndexOrder) {
  constexpr std::size_t kCount = 500;
  // Sized before the run, so each work call writes its own element and nothing reallocates
  // meanwhile.
  std::vector<std::size_t> results(kCount, 0);
  std::vector<std::size_t> consumed;
  const bool completed = RunInListOrder(
      kCount, [&](std::size_t i) { results[i] = i * 3; },
      [&](std::size_t i) {
        EXPECT_EQ(results[i], i * 3);
        consumed.push_back(i);
        return true;
      },
      4);
  EXPECT_TRUE(completed);
  ASSERT_EQ(consumed.size(), kCount);
  for (std::size_t i = 0; i < kCount; ++i) EXPECT_EQ(consumed[i], i);
}

TEST(RunInListOrder, StopsConsumingWhenAsked) {
  std::vector<std::size_t> consumed;
  const bool completed = RunInListOrder(
      10000, [](std::size_t) {},
      [&](std::size_t i) {
        consumed.push_back(i);
        // Index 2 is recorded before the false is returned, hence three entries of 10000.
        return i < 2;
      },
      2);
  EXPECT_FALSE(completed);
  EXPECT_EQ(consumed, (std::vector<std::size_t>{0, 1, 2}));
}

TEST(RunInListOrder, PassesOnAnExceptionOfTheWork) {
  std::vector<std::size_t> consumed;
  EXPECT_THROW(RunInListOrder(
                   50,
                   [](std::size_t i) {
                     if (i == 7) throw std::runtime_error("unreadable");
                   },
                   [&](std::size_t i) {
                     consumed.push_back(i);
                     return true;
                   }),
               std::runtime_error);
  for (std::size_t i = 0; i < consumed.size(); ++i) EXPECT_EQ(consumed[i], i);
  // The throw at 7 leaves at most 0 to 6 consumed.
  EXPECT_LT(consumed.size(), 8u);
}

}  // namespace
}  // namespace korvel
