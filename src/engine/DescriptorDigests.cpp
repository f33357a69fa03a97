#include "engine/DescriptorDigests.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "common/StringUtils.h"
#include "engine/DigestContexts.h"
#include "engine/Md5Lanes.h"
#include "platform/FileIo.h"

namespace korvel {
namespace {

// Read per lane at a time: sixteen of them stay in the processor's cache until hashed.
constexpr std::size_t kChunkBytes = 32768;
// Room behind a chunk for the padding of the message's end (at most two blocks).
constexpr std::size_t kLaneBytes = kChunkBytes + 2 * kMd5BlockBytes;
// Fewer files than this are hashed one by one: idle lanes would cost more than they save.
constexpr std::size_t kFewestForLanes = 4;

struct TLaneBuffers {
  alignas(64) unsigned char Bytes[kMd5LaneCount][kLaneBytes];
};

// One set per thread, kept for its next call: a fresh one would cost its page faults each time.
TLaneBuffers& LaneBuffers() {
  thread_local std::unique_ptr<TLaneBuffers> buffers = std::make_unique<TLaneBuffers>();
  return *buffers;
}

class TLaneHasher {
 public:
  TLaneHasher(const std::vector<TDigestRequest>& requests, std::vector<TDigestResult>& results)
      : FRequests(requests), FResults(results), FBuffers(LaneBuffers()) {}

  void Run() {
    for (std::size_t lane = 0; lane < kMd5LaneCount; ++lane) StartNextFile(lane);
    while (FActive != 0) {
      std::size_t blocks = SIZE_MAX;
      for (std::size_t lane = 0; lane < kMd5LaneCount; ++lane) {
        if ((FActive >> lane & 1u) == 0) continue;
        blocks = std::min(blocks, (FLanes[lane].Filled - FLanes[lane].Position) / kMd5BlockBytes);
      }
      const unsigned char* data[kMd5LaneCount] = {};
      for (std::size_t lane = 0; lane < kMd5LaneCount; ++lane) {
        data[lane] = FBuffers.Bytes[lane] + FLanes[lane].Position;
      }
      Md5TransformLanes(FStates, data, FActive, blocks);
      for (std::size_t lane = 0; lane < kMd5LaneCount; ++lane) {
        if ((FActive >> lane & 1u) == 0) continue;
        FLanes[lane].Position += blocks * kMd5BlockBytes;
        if (FLanes[lane].Position < FLanes[lane].Filled) continue;
        if (FLanes[lane].Padded) {
          FinishFile(lane);
          StartNextFile(lane);
        } else if (!Refill(lane)) {
          StartNextFile(lane);
        }
      }
    }
  }

 private:
  struct TLane {
    std::size_t Request = 0;
    off_t Offset = 0;
    std::size_t Position = 0;  // next byte to hash in the lane's buffer
    std::size_t Filled = 0;    // end of the whole blocks in the buffer
    std::size_t Present = 0;   // end of the bytes in the buffer
    bool Padded = false;       // the message's end is in the buffer
    EVP_MD_CTX* Sha256 = nullptr;
  };

  // Takes the next waiting file into the lane, or leaves the lane idle when none waits. A file
  // whose first read fails keeps its empty answer and the next one is taken.
  void StartNextFile(std::size_t lane) {
    FActive &= ~(1u << lane);
    while (FNext < FRequests.size()) {
      TLane& state = FLanes[lane];
      state = TLane();
      state.Request = FNext++;
      if (FRequests[state.Request].WithSha256) {
        if (!FShaContexts[lane]) FShaContexts[lane].reset(EVP_MD_CTX_new());
        state.Sha256 = FShaContexts[lane].get();
        if (state.Sha256 == nullptr ||
            EVP_DigestInit_ex(state.Sha256, Sha256Algorithm(), nullptr) != 1)
          continue;
      }
      FStates.Reset(lane);
      if (Refill(lane)) {
        FActive |= 1u << lane;
        return;
      }
    }
  }

  // Moves the lane's unhashed tail (less than a block) to the front and reads behind it, or
  // pads the message when the file ended. False when the read failed.
  bool Refill(std::size_t lane) {
    TLane& state = FLanes[lane];
    unsigned char* buffer = FBuffers.Bytes[lane];
    const std::size_t kept = state.Present - state.Position;
    std::memmove(buffer, buffer + state.Position, kept);
    state.Position = 0;
    const std::size_t wanted = kChunkBytes - kept;
    const ssize_t got = ReadAt(FRequests[state.Request].Fd, buffer + kept, wanted, state.Offset);
    const auto size = static_cast<std::size_t>(std::max<ssize_t>(got, 0));
    if (got < 0 ||
        (state.Sha256 != nullptr && EVP_DigestUpdate(state.Sha256, buffer + kept, size) != 1)) {
      return false;
    }
    state.Offset += got;
    state.Present = kept + size;
    // A regular file reads short only at its end.
    if (size < wanted) {
      Pad(lane);
    } else {
      state.Filled = state.Present - state.Present % kMd5BlockBytes;
    }
    return true;
  }

  // Appends MD5's end mark, zeros and the message length in bits.
  void Pad(std::size_t lane) {
    TLane& state = FLanes[lane];
    unsigned char* buffer = FBuffers.Bytes[lane];
    const std::uint64_t bits = static_cast<std::uint64_t>(state.Offset) * 8;
    std::size_t end = state.Present;
    buffer[end++] = 0x80;
    const std::size_t padded = (end + 8 + kMd5BlockBytes - 1) / kMd5BlockBytes * kMd5BlockBytes;
    std::memset(buffer + end, 0, padded - 8 - end);
    for (std::size_t byte = 0; byte < 8; ++byte) {
      buffer[padded - 8 + byte] = static_cast<unsigned char>(bits >> (8 * byte));
    }
    state.Filled = state.Present = padded;
    state.Padded = true;
  }

  void FinishFile(std::size_t lane) {
    const TLane& state = FLanes[lane];
    TDigestResult& result = FResults[state.Request];
    unsigned char digest[16];
    FStates.Digest(lane, digest);
    result.Md5 = HexText(digest, sizeof digest, true);
    if (state.Sha256 != nullptr) {
      result.Sha256 = FinalHex(state.Sha256);
      if (result.Sha256.empty()) return;
    }
    result.Read = true;
  }

  const std::vector<TDigestRequest>& FRequests;
  std::vector<TDigestResult>& FResults;
  TLaneBuffers& FBuffers;
  TMd5LaneStates FStates{};
  std::array<TLane, kMd5LaneCount> FLanes{};
  std::array<TDigestContext, kMd5LaneCount> FShaContexts;
  std::uint32_t FActive = 0;
  std::size_t FNext = 0;
};

}  // namespace

TDigestResult DigestDescriptor(const TDigestRequest& request) {
  TDigestResult result;
  EVP_MD_CTX* md5 = Md5Context();
  EVP_MD_CTX* sha256 = request.WithSha256 ? Sha256Context() : nullptr;
  if (md5 == nullptr || (request.WithSha256 && sha256 == nullptr) ||
      !FeedDescriptor(request.Fd, md5, sha256)) {
    return result;
  }
  result.Md5 = FinalHex(md5);
  if (sha256 != nullptr) result.Sha256 = FinalHex(sha256);
  result.Read = !result.Md5.empty() && (sha256 == nullptr || !result.Sha256.empty());
  return result;
}

std::vector<TDigestResult> DigestDescriptors(const std::vector<TDigestRequest>& requests) {
  std::vector<TDigestResult> results(requests.size());
  if (requests.size() < kFewestForLanes || !Md5LanesAvailable()) {
    for (std::size_t i = 0; i < requests.size(); ++i) results[i] = DigestDescriptor(requests[i]);
    return results;
  }
  TLaneHasher(requests, results).Run();
  return results;
}

}  // namespace korvel
