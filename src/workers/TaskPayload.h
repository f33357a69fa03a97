// The value a worker message carries, and the base class of every object sent in one.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

namespace korvel {

// Base of every payload object. A payload sent in a message is handed over: whoever receives
// the message owns it (frees it, or passes it on with a further message).
class TaskPayload {
 public:
  virtual ~TaskPayload() = default;
};

// One message value: empty, an integer, or an object reference. A null object reference is a
// valid value of its own ("no object"), distinct from the empty value.
using TMessageValue = std::variant<std::monostate, std::int64_t, std::unique_ptr<TaskPayload>>;

// One message: a 16-bit number and its value.
struct TOmniMessage {
  std::uint16_t MsgID = 0;
  TMessageValue Value;
};

// Raised when a handler reads a message value as a kind it does not hold. Escaping a handler,
// it ends that worker.
class TMessageValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Most messages a channel direction holds.
inline constexpr std::size_t kChannelCapacity = 1000;

// Delivered by the task monitor to the owner, with an empty value, when a worker's thread ends
// without its owner having terminated it (an error escaped a handler, or the worker stopped
// itself). Every message the worker sent before comes first. Outside the application's numbers.
inline constexpr std::uint16_t kMsgWorkerEnded = 0xFFF0;

// The integer a value holds; throws TMessageValueError for any other kind.
std::int64_t AsInteger(const TMessageValue& value);

// True when the value holds an object reference (null included).
bool HoldsObject(const TMessageValue& value);

// Readable name of the value's kind, for error texts.
std::string ValueKindName(const TMessageValue& value);

// Moves the object out of the value and returns it as T. A null object reference gives nullptr.
// Throws TMessageValueError (leaving the value untouched) when the value is empty, an integer, or
// an object of another class.
template <class T>
std::unique_ptr<T> TakePayload(TMessageValue& value) {
  auto* held = std::get_if<std::unique_ptr<TaskPayload>>(&value);
  if (held == nullptr) {
    throw TMessageValueError("Message value is " + ValueKindName(value) + ", not an object");
  }
  if (!*held) return nullptr;
  T* typed = dynamic_cast<T*>(held->get());
  if (typed == nullptr) throw TMessageValueError("Message value is an object of another class");
  held->release();
  value = std::monostate{};
  return std::unique_ptr<T>(typed);
}

// Wraps an object for sending (the usual way to build an object value).
template <class T>
TMessageValue ObjectValue(std::unique_ptr<T> payload) {
  return TMessageValue(std::unique_ptr<TaskPayload>(std::move(payload)));
}

}  // namespace korvel
