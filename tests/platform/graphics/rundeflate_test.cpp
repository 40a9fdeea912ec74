// RunDeflate: zlib inflates every stream back to its data (which checks the Adler-32 too),
// across runs at the copy lengths' edges, literals of both fixed code lengths, long zero runs,
// blocks in either kind of codes.
#include "platform/graphics/rundeflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

namespace {

std::vector<std::uint8_t> inflated(const std::vector<std::uint8_t>& stream, std::size_t size,
                                   int& result) {
  std::vector<std::uint8_t> out(size + 1);
  uLongf n = static_cast<uLongf>(out.size());
  result = uncompress(out.data(), &n, stream.data(), static_cast<uLong>(stream.size()));
  out.resize(n);
  return out;
}

std::vector<std::uint8_t> runs(std::initializer_list<std::pair<std::uint8_t, std::size_t>> parts) {
  std::vector<std::uint8_t> v;
  for (auto [value, count] : parts) v.insert(v.end(), count, value);
  return v;
}

std::vector<std::uint8_t> noise(unsigned seed, std::size_t n, int zeros_in_ten) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v)
    b = static_cast<int>(rng() % 10) < zeros_in_ten ? 0 : static_cast<std::uint8_t>(rng());
  return v;
}

/// Literals 1..18 counted 1, 1, 2, 4, ..., 65536, no two neighbours equal (so no copies):
/// with the end of block their Huffman code is 17 bits deep, beyond the 15 that deflate allows.
std::vector<std::uint8_t> skewedliterals() {
  std::vector<std::size_t> left = {0, 1};
  for (int s = 2; s <= 18; ++s) left.push_back(std::size_t{1} << (s - 2));
  std::vector<std::uint8_t> v;
  for (std::size_t prev = 0;;) {
    std::size_t best = 0;
    for (std::size_t s = 1; s < left.size(); ++s)
      if (s != prev && left[s] > left[best]) best = s;
    if (best == 0) return v;
    v.push_back(static_cast<std::uint8_t>(best));
    --left[best];
    prev = best;
  }
}

TEST(RunDeflateTest, ZlibInflatesEveryStreamToItsData) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> data;
  };
  const Case cases[] = {
      {"nothing", {}},
      {"one byte", {7}},
      {"the largest literal", {255, 143, 144, 0}},
      {"runs of 2, 3 and 4", runs({{5, 2}, {6, 3}, {7, 4}})},
      {"runs about one longest copy", runs({{0, 259}, {1, 260}, {2, 261}, {3, 262}})},
      {"runs about two", runs({{9, 517}, {0, 518}, {9, 519}, {0, 520}})},
      {"a long run of zeros", runs({{0, 300001}})},
      {"zeros broken at every place of a word",
       [] {
         std::vector<std::uint8_t> v;
         for (std::size_t k = 0; k <= 17; ++k) {
           v.insert(v.end(), k, 0);
           v.push_back(static_cast<std::uint8_t>(k + 1));
         }
         return v;
       }()},
      {"every value",
       [] {
         std::vector<std::uint8_t> v;
         for (int b = 0; b < 256; ++b)
           v.insert(v.end(), static_cast<std::size_t>(b % 7 + 1), static_cast<std::uint8_t>(b));
         return v;
       }()},
      {"noise", noise(1, 5000, 0)},
      {"sparse noise", noise(2, 200000, 9)},
      {"literals whose code must be kept to 15 bits", skewedliterals()},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> stream = {0xAA};  // the stream is appended after what is there
    RunDeflate(c.data, stream);
    ASSERT_EQ(stream.front(), 0xAA) << c.what;
    stream.erase(stream.begin());
    int result = Z_OK;
    EXPECT_EQ(inflated(stream, c.data.size(), result), c.data) << c.what;
    EXPECT_EQ(result, Z_OK) << c.what;
  }
}

/// The block type of a stream (1 fixed codes, 2 the block's own).
int blocktype(const std::vector<std::uint8_t>& stream) {
  return (stream.at(2) >> 1) & 3;
}

TEST(RunDeflateTest, EachBlockTakesTheShorterCodes) {
  std::vector<std::uint8_t> small, page;
  RunDeflate(std::vector<std::uint8_t>{1, 2, 3}, small);
  EXPECT_EQ(blocktype(small), 1) << "a table of codes costs more than three bytes";
  RunDeflate(noise(3, 50000, 9), page);
  EXPECT_EQ(blocktype(page), 2);
  std::vector<std::uint8_t> skewed;
  RunDeflate(skewedliterals(), skewed);
  EXPECT_EQ(blocktype(skewed), 2) << "the depth-limited code is the one tried in the first test";
}

TEST(RunDeflateTest, BackgroundCostsLittle) {
  std::vector<std::uint8_t> page(154080, 0);
  for (std::size_t i = 0; i < page.size(); i += 321) page[i + 100] = 0xC0;  // a line
  std::vector<std::uint8_t> stream;
  RunDeflate(page, stream);
  EXPECT_LT(stream.size(), 1500u) << "runs go as copies, not as 154080 literals";
}

}  // namespace
