// RunDeflate: runs and literals in the fixed Huffman codes, and the Adler-32 of the data
// worked out run by run.
//
// Fixed codes (RFC 1951, 3.2.6), sent from their highest bit:
//   literal 0..143      8 bits  0x30 + value       literal 144..255  9 bits  0x190 + value - 144
//   end of block (256)  7 bits  0                  lengths 257..279  7 bits  symbol - 256
//   lengths 280..287    8 bits  0xC0 + symbol - 280
// A length symbol is followed by its extra bits (lowest bit first), then the 5-bit distance
// code, here always 0 (distance 1, no extra bits).
#include "platform/graphics/rundeflate.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr std::uint32_t ADLER_BASE = 65521;
constexpr std::size_t LONGEST_COPY = 258;
constexpr std::size_t SHORTEST_COPY = 3;
// The Adler sums are kept in 64 bits and brought below ADLER_BASE only before a copy of 258
// bytes could overflow them.
constexpr std::uint64_t ADLER_REDUCE_AT = std::uint64_t{1} << 55;

/// A code of n bits, ready for the bit stream: the bits to send first in the lowest places.
struct Code {
  std::uint32_t bits = 0;
  int n = 0;
};

constexpr std::uint32_t reversed(std::uint32_t code, int n) {
  std::uint32_t r = 0;
  for (int k = 0; k < n; ++k) r |= ((code >> k) & 1u) << (n - 1 - k);
  return r;
}

constexpr Code huffman(int symbol) {
  if (symbol < 144) return {reversed(0x30 + symbol, 8), 8};
  if (symbol < 256) return {reversed(0x190 + symbol - 144, 9), 9};
  if (symbol < 280) return {reversed(symbol - 256, 7), 7};
  return {reversed(0xC0 + symbol - 280, 8), 8};
}

constexpr std::array<Code, 256> LITERALS = [] {
  std::array<Code, 256> t{};
  for (int v = 0; v < 256; ++v) t[v] = huffman(v);
  return t;
}();

constexpr int LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int DISTANCE_BITS = 5;  // distance code 0: distance 1

/// The whole copy of each length 3..258 at distance 1: symbol, extra bits, distance code.
constexpr std::array<Code, LONGEST_COPY + 1> COPIES = [] {
  std::array<Code, LONGEST_COPY + 1> t{};
  for (int length = 3; length <= 258; ++length) {
    int i = 28;
    while (LENGTH_BASE[i] > length) --i;
    Code c = huffman(257 + i);
    c.bits |= static_cast<std::uint32_t>(length - LENGTH_BASE[i]) << c.n;
    c.n += LENGTH_EXTRA[i] + DISTANCE_BITS;
    t[static_cast<std::size_t>(length)] = c;
  }
  return t;
}();

class Writer {
 public:
  explicit Writer(std::uint8_t* out) : out_(out), start_(out) {}

  void put(Code c) {
    acc_ |= std::uint64_t{c.bits} << count_;
    count_ += c.n;
    if (count_ >= 32) {
      for (int k = 0; k < 4; ++k) *out_++ = static_cast<std::uint8_t>(acc_ >> (8 * k));
      acc_ >>= 32;
      count_ -= 32;
    }
  }

  /// The last bits, padded to a whole byte; the count of bytes written.
  std::size_t finish() {
    for (; count_ > 0; count_ -= 8, acc_ >>= 8) *out_++ = static_cast<std::uint8_t>(acc_);
    count_ = 0;
    return static_cast<std::size_t>(out_ - start_);
  }

 private:
  std::uint8_t* out_;
  std::uint8_t* start_;
  std::uint64_t acc_ = 0;
  int count_ = 0;
};

/// Adler-32, fed whole runs: n copies of b move the sums on as n single bytes would.
class Adler {
 public:
  void run(std::uint8_t b, std::uint64_t n) {
    s2_ += n * s1_ + b * (n * (n + 1) / 2);
    s1_ += n * b;
    if (s2_ >= ADLER_REDUCE_AT) {
      s1_ %= ADLER_BASE;
      s2_ %= ADLER_BASE;
    }
  }
  std::uint32_t value() const {
    return static_cast<std::uint32_t>((s2_ % ADLER_BASE) << 16 | (s1_ % ADLER_BASE));
  }

 private:
  std::uint64_t s1_ = 1, s2_ = 0;
};

/// The tokens of data: each run of one value as a literal and its copies at distance 1.
class Runs {
 public:
  explicit Runs(std::uint8_t* out) : bits_(out) {}

  void encode(std::span<const std::uint8_t> data) {
    const std::uint8_t* p = data.data();
    const std::size_t n = data.size();
    for (std::size_t i = 0; i < n;) {
      const std::uint8_t b = p[i];
      literal(b);
      std::size_t j = i + 1;
      if (b == 0) j = pastzeros(p, j, n);
      while (j < n && p[j] == b) ++j;
      copies(b, j - i - 1);
      i = j;
    }
  }
  Writer& bits() { return bits_; }
  const Adler& adler() const { return adler_; }

 private:
  /// The first place from j that does not hold a zero, eight places at a time.
  static std::size_t pastzeros(const std::uint8_t* p, std::size_t j, std::size_t n) {
    for (std::uint64_t word = 0; j + 8 <= n; j += 8) {
      std::memcpy(&word, p + j, 8);
      if (word == 0) continue;
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(word)
                                                                 : std::countl_zero(word);
      return j + static_cast<std::size_t>(bit / 8);
    }
    while (j < n && p[j] == 0) ++j;
    return j;
  }
  void literal(std::uint8_t b) {
    bits_.put(LITERALS[b]);
    adler_.run(b, 1);
  }
  void copies(std::uint8_t b, std::size_t r) {
    for (; r >= SHORTEST_COPY;) {
      const std::size_t m = r < LONGEST_COPY ? r : LONGEST_COPY;
      bits_.put(COPIES[m]);
      adler_.run(b, m);
      r -= m;
    }
    for (; r > 0; --r) literal(b);
  }

  Writer bits_;
  Adler adler_;
};

}  // namespace

void RunDeflate(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
  // At most 9 bits a byte, with the block's header and end and the flushed bits.
  const std::size_t bound = data.size() + data.size() / 8 + 16;
  const std::size_t start = out.size();
  out.resize(start + 2 + bound + 4);
  out[start] = 0x78;      // deflate, 32 KB window
  out[start + 1] = 0x01;  // no dictionary, fastest; 0x7801 is a multiple of 31
  Runs runs(out.data() + start + 2);
  runs.bits().put({0b011, 3});  // the last block, fixed codes
  runs.encode(data);
  runs.bits().put({0, 7});  // end of block
  std::size_t at = start + 2 + runs.bits().finish();
  const std::uint32_t a = runs.adler().value();
  for (int k = 3; k >= 0; --k) out[at++] = static_cast<std::uint8_t>(a >> (8 * k));
  out.resize(at);
}
