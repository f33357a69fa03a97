// printf-style formatting into a std::string, for the log and trace texts that are written
// with %d/%s place holders.
#pragma once

#include <cstdio>
#include <string>
#include <type_traits>

namespace korvel {

namespace detail {

// std::string arguments travel to the C formatter as their character data; everything else
// is passed on unchanged (and must therefore be something printf understands).
template <typename T>
decltype(auto) FormatArgument(const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    return value.c_str();
  } else {
    return (value);
  }
}

}  // namespace detail

// Formats like snprintf; std::string arguments may be given directly for %s.
template <typename... Args>
std::string FormatText(const char* format, const Args&... args) {
  if (format == nullptr) return std::string();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  const int length = std::snprintf(nullptr, 0, format, detail::FormatArgument(args)...);
  if (length <= 0) return std::string();
  std::string result(static_cast<std::size_t>(length), '\0');
  std::snprintf(result.data(), result.size() + 1, format, detail::FormatArgument(args)...);
#pragma GCC diagnostic pop
  return result;
}

}  // namespace korvel
