// Numbers read from files, settings and the command line, where a lenient reader would let a
// typo through as some other value.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace korvel {

// The decimal number that fills text exactly: digits only (no sign, no blanks), in range of T.
template <typename T>
std::optional<T> WholeNumber(std::string_view text) {
  T value{};
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace korvel
