// RunDeflate: the data's runs as tokens (a literal, or a copy of 3..258 bytes at distance 1),
// then one block in whichever codes take fewer bits: Huffman codes made for these tokens
// (RFC 1951, 3.2.7), or the fixed codes (3.2.6):
//   literal 0..143      8 bits  0x30 + value       literal 144..255  9 bits  0x190 + value - 144
//   end of block (256)  7 bits  0                  lengths 257..279  7 bits  symbol - 256
//   lengths 280..287    8 bits  0xC0 + symbol - 280
// Codes are sent from their highest bit, extra bits from their lowest. A length symbol is
// followed by its extra bits and the distance code 0 (distance 1, no extra bits): 5 bits in
// the fixed codes, 1 bit in the block's own. The Adler-32 is worked out run by run.
#include "platform/graphics/rundeflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <queue>
#include <utility>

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

constexpr Code fixedcode(int symbol) {
  if (symbol < 144) return {reversed(0x30 + symbol, 8), 8};
  if (symbol < 256) return {reversed(0x190 + symbol - 144, 9), 9};
  if (symbol < 280) return {reversed(symbol - 256, 7), 7};
  return {reversed(0xC0 + symbol - 280, 8), 8};
}

constexpr int LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int LITLEN_SYMBOLS = 286;  // literals, end of block, 29 lengths
constexpr int END_OF_BLOCK = 256;
constexpr int MAX_CODE_BITS = 15;
constexpr int MAX_LENGTH_CODE_BITS = 7;
constexpr int LENGTH_CODES = 19;  // of the code lengths 0..15 (16..18 are not used here)
constexpr int LENGTH_CODE_ORDER[LENGTH_CODES] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                 11, 4,  12, 3, 13, 2, 14, 1, 15};
constexpr int FIXED_DISTANCE_BITS = 5;

/// The length symbol's place (0..28) for each copy length 3..258.
constexpr std::array<std::uint8_t, LONGEST_COPY + 1> LENGTH_INDEX = [] {
  std::array<std::uint8_t, LONGEST_COPY + 1> t{};
  for (int length = 3; length <= 258; ++length) {
    int i = 28;
    while (LENGTH_BASE[i] > length) --i;
    t[static_cast<std::size_t>(length)] = static_cast<std::uint8_t>(i);
  }
  return t;
}();

/// A token: a literal below 256, or 256 + the length of a copy.
using Token = std::uint16_t;
constexpr Token COPY = 256;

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

/// The tokens of data, each run of one value as a literal and its copies at distance 1,
/// with the count of each symbol of the literal and length alphabet.
class Runs {
 public:
  Runs(std::vector<Token>& tokens, std::array<std::uint32_t, LITLEN_SYMBOLS>& counts)
      : tokens_(tokens), counts_(counts) {}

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
    tokens_.push_back(b);
    ++counts_[b];
    adler_.run(b, 1);
  }
  void copies(std::uint8_t b, std::size_t r) {
    for (; r >= SHORTEST_COPY;) {
      const std::size_t m = r < LONGEST_COPY ? r : LONGEST_COPY;
      tokens_.push_back(static_cast<Token>(COPY + m));
      ++counts_[257 + LENGTH_INDEX[m]];
      adler_.run(b, m);
      r -= m;
    }
    for (; r > 0; --r) literal(b);
  }

  std::vector<Token>& tokens_;
  std::array<std::uint32_t, LITLEN_SYMBOLS>& counts_;
  Adler adler_;
};

/// Huffman code lengths of at most limit bits for symbols of the given counts (0: unused).
/// Too deep a tree is made again from halved counts.
std::vector<int> codelengths(std::vector<std::uint64_t> counts, int limit) {
  const std::size_t n = counts.size();
  std::vector<int> lengths(n, 0);
  for (;;) {
    using Node = std::pair<std::uint64_t, std::size_t>;  // weight, node
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> queue;
    std::vector<std::size_t> parent;
    for (std::size_t s = 0; s < n; ++s) {
      if (counts[s] == 0) continue;
      parent.push_back(0);
      queue.push({counts[s], parent.size() - 1});
      lengths[s] = 0;
    }
    while (queue.size() > 1) {
      Node a = queue.top();
      queue.pop();
      Node b = queue.top();
      queue.pop();
      parent.push_back(0);
      parent[a.second] = parent[b.second] = parent.size() - 1;
      queue.push({a.first + b.first, parent.size() - 1});
    }
    if (parent.empty()) return lengths;
    const std::size_t root = parent.size() - 1;
    int deepest = 0;
    for (std::size_t s = 0, leaf = 0; s < n; ++s) {
      if (counts[s] == 0) continue;
      int depth = 0;
      for (std::size_t node = leaf++; node != root; node = parent[node]) ++depth;
      lengths[s] = std::max(depth, 1);
      deepest = std::max(deepest, lengths[s]);
    }
    if (deepest <= limit) return lengths;
    for (auto& c : counts)
      if (c != 0) c = c / 2 + 1;
  }
}

/// The canonical codes of the lengths (RFC 1951, 3.2.2), ready for the bit stream.
std::vector<Code> canonical(const std::vector<int>& lengths) {
  int count[MAX_CODE_BITS + 1] = {};
  for (int l : lengths) ++count[l];
  count[0] = 0;
  std::uint32_t next[MAX_CODE_BITS + 2] = {};
  for (int bits = 1, code = 0; bits <= MAX_CODE_BITS; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = static_cast<std::uint32_t>(code);
  }
  std::vector<Code> codes(lengths.size());
  for (std::size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s] != 0) codes[s] = {reversed(next[lengths[s]]++, lengths[s]), lengths[s]};
  return codes;
}

/// The codes of one block: literal and length codes, the distance code, and the header that
/// describes them (empty for the fixed codes).
struct BlockCodes {
  std::vector<Code> litlen;
  Code distance;
  std::vector<Code> header;
  std::uint64_t bits = 0;  // the whole block's
};

/// Bits of the tokens counted in counts, in the given codes.
std::uint64_t tokenbits(const std::array<std::uint32_t, LITLEN_SYMBOLS>& counts,
                        const std::vector<Code>& litlen, int distancebits) {
  std::uint64_t bits = 0;
  for (int s = 0; s < LITLEN_SYMBOLS; ++s) {
    int extra = s > END_OF_BLOCK ? LENGTH_EXTRA[s - 257] + distancebits : 0;
    bits += std::uint64_t{counts[s]} * static_cast<std::uint64_t>(litlen[s].n + extra);
  }
  return bits;
}

BlockCodes fixedcodes(const std::array<std::uint32_t, LITLEN_SYMBOLS>& counts) {
  BlockCodes b;
  for (int s = 0; s < LITLEN_SYMBOLS; ++s) b.litlen.push_back(fixedcode(s));
  b.distance = {0, FIXED_DISTANCE_BITS};
  b.header.push_back({0b011, 3});  // the last block, fixed codes
  b.bits = 3 + tokenbits(counts, b.litlen, FIXED_DISTANCE_BITS);
  return b;
}

/// The block's own codes: one distance code of 1 bit, the literal and length codes from the
/// counts, and the header: the code lengths sent one by one in a code of their own.
BlockCodes owncodes(const std::array<std::uint32_t, LITLEN_SYMBOLS>& counts) {
  BlockCodes b;
  std::vector<std::uint64_t> weights(counts.begin(), counts.end());
  weights[0] = std::max<std::uint64_t>(weights[0], 1);  // at least two symbols, with the end
  const std::vector<int> lengths = codelengths(weights, MAX_CODE_BITS);
  b.litlen = canonical(lengths);
  b.distance = {0, 1};
  int nlit = LITLEN_SYMBOLS;
  while (nlit > 257 && lengths[static_cast<std::size_t>(nlit - 1)] == 0) --nlit;
  std::vector<int> sent(lengths.begin(), lengths.begin() + nlit);
  sent.push_back(1);  // the distance code
  std::vector<std::uint64_t> uses(LENGTH_CODES, 0);
  for (int l : sent) ++uses[static_cast<std::size_t>(l)];
  if (std::count_if(uses.begin(), uses.end(), [](std::uint64_t u) { return u != 0; }) < 2)
    ++uses[uses[0] == 0 ? 0 : 1];  // a code of at least two lengths
  const std::vector<int> cl = codelengths(uses, MAX_LENGTH_CODE_BITS);
  const std::vector<Code> clcodes = canonical(cl);
  int ncl = LENGTH_CODES;
  while (ncl > 4 && cl[static_cast<std::size_t>(LENGTH_CODE_ORDER[ncl - 1])] == 0) --ncl;
  b.header.push_back({0b101, 3});  // the last block, its own codes
  b.header.push_back({static_cast<std::uint32_t>(nlit - 257), 5});
  b.header.push_back({0, 5});  // one distance code
  b.header.push_back({static_cast<std::uint32_t>(ncl - 4), 4});
  for (int k = 0; k < ncl; ++k)
    b.header.push_back({static_cast<std::uint32_t>(cl[LENGTH_CODE_ORDER[k]]), 3});
  for (int l : sent) b.header.push_back(clcodes[static_cast<std::size_t>(l)]);
  for (const Code& c : b.header) b.bits += static_cast<std::uint64_t>(c.n);
  b.bits += tokenbits(counts, b.litlen, 1);
  return b;
}

void writeblock(const std::vector<Token>& tokens, const BlockCodes& codes, Writer& bits) {
  for (const Code& c : codes.header) bits.put(c);
  for (Token t : tokens) {
    if (t < COPY) {
      bits.put(codes.litlen[t]);
      continue;
    }
    const int length = t - COPY, i = LENGTH_INDEX[static_cast<std::size_t>(length)];
    Code c = codes.litlen[static_cast<std::size_t>(257 + i)];
    c.bits |= static_cast<std::uint32_t>(length - LENGTH_BASE[i]) << c.n;
    c.n += LENGTH_EXTRA[i];
    bits.put(c);
    bits.put(codes.distance);
  }
  bits.put(codes.litlen[END_OF_BLOCK]);
}

}  // namespace

void RunDeflate(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
  thread_local std::vector<Token> tokens;
  tokens.clear();
  std::array<std::uint32_t, LITLEN_SYMBOLS> counts{};
  Runs runs(tokens, counts);
  runs.encode(data);
  counts[END_OF_BLOCK] = 1;
  const BlockCodes fixed = fixedcodes(counts), own = owncodes(counts);
  const BlockCodes& codes = own.bits < fixed.bits ? own : fixed;

  const std::size_t start = out.size();
  out.resize(start + 2 + (codes.bits + 7) / 8 + 8 + 4);
  out[start] = 0x78;      // deflate, 32 KB window
  out[start + 1] = 0x01;  // no dictionary, fastest; 0x7801 is a multiple of 31
  Writer bits(out.data() + start + 2);
  writeblock(tokens, codes, bits);
  std::size_t at = start + 2 + bits.finish();
  assert(at - start - 2 == (codes.bits + 7) / 8);
  const std::uint32_t a = runs.adler().value();
  for (int k = 3; k >= 0; --k) out[at++] = static_cast<std::uint8_t>(a >> (8 * k));
  out.resize(at);
}
