/*
 * Runs MD5's block transform on sixteen independent streams with AVX-512, lane n of every register
 * belonging to stream n. For each block, Md5TransformLanes loads 64 bytes per lane, Transpose
 * regroups them by message word, and AllSteps carries out the 64 steps on all lanes together. A
 * caller first checks Md5LanesAvailable, calls Reset for a lane, feeds it blocks and finally reads
 * Digest. Padding is not added here: the last blocks must arrive already padded. Idle lanes are
 * computed too, and their results thrown away.
 */
#include "engine/Md5Lanes.h"

#include <immintrin.h>

#include <array>
#include <utility>

// The compiler's own vector headers start some registers from an undefined value on purpose.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace korvel {
namespace {

constexpr std::array<std::uint32_t, 4> kInitial{0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};

constexpr std::array<std::uint32_t, 64> kSine{
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Four rotations per round of sixteen steps, used in turn. Step 21 takes index (21 / 16) * 4 + 21
// % 4 = 5, a rotation by 9.
constexpr std::array<int, 16> kShift{7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

// The message word step `i` adds.
constexpr int WordOf(int i) {
  // Each round visits all sixteen words in its own order: step 17 takes word (5 * 17 + 1) % 16 =
  // 6, step 33 word 8 and step 49 word 7.
  if (i < 16) return i;
  if (i < 32) return (5 * i + 1) % 16;
  if (i < 48) return (3 * i + 5) % 16;
  return (7 * i) % 16;
}

// The round functions as three-input truth tables of (b, c, d): b ? c : d, d ? b : c,
// b ^ c ^ d and c ^ (b | ~d).
constexpr int TruthTableOf(int i) {
  // Bit 4b + 2c + d of a table holds the result for those inputs. For b ? c : d the ones are at 1,
  // 3, 6 and 7, which gives 0xCA.
  constexpr std::array<int, 4> tables{0xCA, 0xE4, 0x96, 0x39};
  return tables[static_cast<std::size_t>(i / 16)];
}

// a = b + ((a + f(b, c, d) + sine + word) <<< shift), for step I.
template <int I>
__attribute__((target("avx512f"), always_inline)) inline void Step(__m512i& a, __m512i b, __m512i c,
                                                                   __m512i d,
                                                                   const __m512i* words) {
  const __m512i f = _mm512_ternarylogic_epi32(b, c, d, TruthTableOf(I));
  const __m512i sum = _mm512_add_epi32(
      _mm512_add_epi32(a, f),
      _mm512_add_epi32(words[WordOf(I)], _mm512_set1_epi32(static_cast<int>(kSine[I]))));
  // The rotation count and truth table must be compile-time constants for these instructions,
  // which is why the step number is a template parameter.
  a = _mm512_add_epi32(b, _mm512_rol_epi32(sum, kShift[(I / 16) * 4 + I % 4]));
}

// The variables change roles instead of moving their contents between registers. After four steps
// each is back in its first role, so every group can start with the same argument order.
template <int I>
__attribute__((target("avx512f"), always_inline)) inline void FourSteps(__m512i& a, __m512i& b,
                                                                        __m512i& c, __m512i& d,
                                                                        const __m512i* words) {
  Step<I>(a, b, c, d, words);
  Step<I + 1>(d, a, b, c, words);
  Step<I + 2>(c, d, a, b, words);
  Step<I + 3>(b, c, d, a, words);
}

template <int... Group>
__attribute__((target("avx512f"), always_inline)) inline void AllSteps(
    __m512i& a, __m512i& b, __m512i& c, __m512i& d, const __m512i* words,
    std::integer_sequence<int, Group...>) {
  (FourSteps<Group * 4>(a, b, c, d, words), ...);
}

// Turns sixteen rows (one lane's 64-byte block each) into sixteen columns (one message word of
// every lane each).
__attribute__((target("avx512f"))) void Transpose(__m512i rows[16], __m512i columns[16]) {
  // Interleaves neighbouring rows: part k of pairs[0] holds words 4k and 4k + 1 of rows 0 and 1,
  // in the order row 0, row 1, row 0, row 1.
  __m512i pairs[16];
  for (int i = 0; i < 16; i += 2) {
    pairs[i] = _mm512_unpacklo_epi32(rows[i], rows[i + 1]);
    pairs[i + 1] = _mm512_unpackhi_epi32(rows[i], rows[i + 1]);
  }
  // quads[4g + m], 128-bit part k: word 4k + m of rows 4g to 4g + 3.
  __m512i quads[16];
  for (int g = 0; g < 16; g += 4) {
    quads[g] = _mm512_unpacklo_epi64(pairs[g], pairs[g + 2]);
    quads[g + 1] = _mm512_unpackhi_epi64(pairs[g], pairs[g + 2]);
    quads[g + 2] = _mm512_unpacklo_epi64(pairs[g + 1], pairs[g + 3]);
    quads[g + 3] = _mm512_unpackhi_epi64(pairs[g + 1], pairs[g + 3]);
  }
  for (int m = 0; m < 4; ++m) {
    // Selector 0x88 takes 128-bit parts 0 and 2 of each operand, 0xDD parts 1 and 3. Applied
    // twice, they gather one part from all four row groups: part 0 for columns[m], part 1 for
    // columns[4 + m], part 2 for columns[8 + m] and part 3 for columns[12 + m].
    const __m512i evenLow = _mm512_shuffle_i32x4(quads[m], quads[4 + m], 0x88);
    const __m512i oddLow = _mm512_shuffle_i32x4(quads[m], quads[4 + m], 0xDD);
    const __m512i evenHigh = _mm512_shuffle_i32x4(quads[8 + m], quads[12 + m], 0x88);
    const __m512i oddHigh = _mm512_shuffle_i32x4(quads[8 + m], quads[12 + m], 0xDD);
    columns[m] = _mm512_shuffle_i32x4(evenLow, evenHigh, 0x88);
    columns[8 + m] = _mm512_shuffle_i32x4(evenLow, evenHigh, 0xDD);
    columns[4 + m] = _mm512_shuffle_i32x4(oddLow, oddHigh, 0x88);
    columns[12 + m] = _mm512_shuffle_i32x4(oddLow, oddHigh, 0xDD);
  }
}

// Read in place of an idle lane's data, so every load has a valid address.
alignas(64) constexpr unsigned char kIdleBlock[kMd5BlockBytes] = {};

}  // namespace

void TMd5LaneStates::Reset(std::size_t lane) {
  for (std::size_t word = 0; word < 4; ++word) Word[word][lane] = kInitial[word];
}

void TMd5LaneStates::Digest(std::size_t lane, unsigned char out[16]) const {
  for (std::size_t word = 0; word < 4; ++word) {
    // MD5 writes its words lowest byte first: 0x67452301 comes out as 01 23 45 67.
    for (std::size_t byte = 0; byte < 4; ++byte)
      out[word * 4 + byte] = static_cast<unsigned char>(Word[word][lane] >> (8 * byte));
  }
}

bool Md5LanesAvailable() {
  static const bool available = __builtin_cpu_supports("avx512f");
  return available;
}

__attribute__((target("avx512f"))) void Md5TransformLanes(
    TMd5LaneStates& states, const unsigned char* const data[kMd5LaneCount], std::uint32_t active,
    std::size_t blocks) {
  const auto mask = static_cast<__mmask16>(active);
  const unsigned char* lanes[kMd5LaneCount];
  for (std::size_t lane = 0; lane < kMd5LaneCount; ++lane) {
    // data[lane] is looked up only for active lanes, so the entries of the others may be null.
    lanes[lane] = (active >> lane & 1u) != 0 ? data[lane] : kIdleBlock;
  }
  const std::size_t step = kMd5BlockBytes;
  // These aligned loads, and the stores at the end, rely on the 64-byte alignment of Word; each
  // row of sixteen 32-bit words fills exactly one register.
  __m512i a = _mm512_load_si512(states.Word[0]);
  __m512i b = _mm512_load_si512(states.Word[1]);
  __m512i c = _mm512_load_si512(states.Word[2]);
  __m512i d = _mm512_load_si512(states.Word[3]);
  // Kept so that idle lanes can get back the state they came in with.
  const __m512i startA = a, startB = b, startC = c, startD = d;
  for (std::size_t block = 0; block < blocks; ++block) {
    __m512i rows[16];
    for (std::size_t lane = 0; lane < kMd5LaneCount; ++lane) {
      rows[lane] = _mm512_loadu_si512(lanes[lane]);
      // An idle lane stays on its single 64-byte block; advancing it would read past the end when
      // blocks is greater than 1.
      if ((active >> lane & 1u) != 0) lanes[lane] += step;
    }
    __m512i words[16];
    Transpose(rows, words);
    // MD5 adds the state from before the block to the result of its 64 steps, so it has to be
    // saved for every block, separately from the start values.
    const __m512i oldA = a, oldB = b, oldC = c, oldD = d;
    AllSteps(a, b, c, d, words, std::make_integer_sequence<int, 16>());
    a = _mm512_add_epi32(a, oldA);
    b = _mm512_add_epi32(b, oldB);
    c = _mm512_add_epi32(c, oldC);
    d = _mm512_add_epi32(d, oldD);
  }
  // A set mask bit takes the new value, a clear one the start value: with active 0x0005 only lanes
  // 0 and 2 change.
  _mm512_store_si512(states.Word[0], _mm512_mask_mov_epi32(startA, mask, a));
  _mm512_store_si512(states.Word[1], _mm512_mask_mov_epi32(startB, mask, b));
  _mm512_store_si512(states.Word[2], _mm512_mask_mov_epi32(startC, mask, c));
  _mm512_store_si512(states.Word[3], _mm512_mask_mov_epi32(startD, mask, d));
}

}  // namespace korvel
