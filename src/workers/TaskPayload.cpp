/*
 * Reads a message value by the kind it currently holds, without changing it, and words that kind
 * for error texts.
 */
#include "workers/TaskPayload.h"

namespace korvel {

std::int64_t AsInteger(const TMessageValue& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
  throw TMessageValueError("Message value is " + ValueKindName(value) + ", not an integer");
}

bool HoldsObject(const TMessageValue& value) {
  return std::holds_alternative<std::unique_ptr<TaskPayload>>(value);
}

std::string ValueKindName(const TMessageValue& value) {
  // The index follows the order of the variant's alternatives, so reordering them changes these
  // names.
  switch (value.index()) {
    case 0: return "empty";
    case 1: return "an integer";
    default: return "an object";
  }
}

}  // namespace korvel
