/*
 * Checks how a message value gives up its content: AsInteger reads a number, and TakePayload moves
 * an object out to the caller. Asking for the wrong kind throws TMessageValueError.
 */
#include "workers/TaskPayload.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

struct NumberPayload : TaskPayload {
  explicit NumberPayload(int value) : Value(value) {}
  int Value;
};
struct OtherPayload : TaskPayload {};

TEST(TaskPayload, AsIntegerReadsOnlyIntegers) {
  EXPECT_EQ(AsInteger(TMessageValue(std::int64_t{-4})), -4);
  EXPECT_THROW(AsInteger(TMessageValue()), TMessageValueError);
  EXPECT_THROW(AsInteger(ObjectValue(std::make_unique<OtherPayload>())), TMessageValueError);
}

TEST(TaskPayload, TakePayloadMovesTheObjectOut) {
  TMessageValue value = ObjectValue(std::make_unique<NumberPayload>(7));
  auto taken = TakePayload<NumberPayload>(value);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->Value, 7);
  // Taking leaves the value empty, so the object has a single owner and cannot be taken twice.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(value));
}

TEST(TaskPayload, NullObjectReferenceIsNoObject) {
  TMessageValue value{std::unique_ptr<TaskPayload>()};
  // The value's kind is object even though the pointer is null, so taking it gives null instead of
  // throwing.
  EXPECT_TRUE(HoldsObject(value));
  EXPECT_EQ(TakePayload<NumberPayload>(value), nullptr);
}

TEST(TaskPayload, TakePayloadRejectsOtherKindsAndLeavesTheValue) {
  TMessageValue empty;
  EXPECT_THROW(TakePayload<NumberPayload>(empty), TMessageValueError);
  TMessageValue number{std::int64_t{3}};
  EXPECT_THROW(TakePayload<NumberPayload>(number), TMessageValueError);
  TMessageValue other = ObjectValue(std::make_unique<OtherPayload>());
  EXPECT_THROW(TakePayload<NumberPayload>(other), TMessageValueError);
  // The refused attempt above did not consume the object, so the right type can still take it.
  EXPECT_NE(TakePayload<OtherPayload>(other), nullptr);
}

}  // namespace
}  // namespace korvel
