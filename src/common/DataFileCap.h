// The size limit of the data files the client fetches and reads without a listed size.
#pragma once

#include <cstdint>

namespace korvel {

// The most bytes a catalogue, validity list, feed, read-state or configuration file may have,
// and so the most a download without a listed size may bring: far above any real one, far
// below what fills a disk or the memory of a parsed document.
inline constexpr std::uint64_t kDataFileCapBytes = 32ull * 1024 * 1024;

}  // namespace korvel
