// MD5 of sixteen byte streams at once, one per lane of a 512-bit vector register. Hashing
// thousands of files is then bound by reading them rather than by MD5's serial rounds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvel {

inline constexpr std::size_t kMd5LaneCount = 16;
inline constexpr std::size_t kMd5BlockBytes = 64;

// The four state words of every lane, stored word by word so that one register load takes
// one word of all lanes.
struct TMd5LaneStates {
  alignas(64) std::uint32_t Word[4][kMd5LaneCount];

  // MD5's initial value for `lane`.
  void Reset(std::size_t lane);
  // The lane's 16-byte digest; meaningful after its padded message went through.
  void Digest(std::size_t lane, unsigned char out[16]) const;
};

// True when this processor runs Md5TransformLanes.
bool Md5LanesAvailable();

// Applies `blocks` consecutive 64-byte blocks, read from data[lane], to every lane whose bit is
// set in `active`. Other lanes keep their state and their pointer is not read. Only to be
// called when Md5LanesAvailable().
void Md5TransformLanes(TMd5LaneStates& states, const unsigned char* const data[kMd5LaneCount],
                       std::uint32_t active, std::size_t blocks);

}  // namespace korvel
