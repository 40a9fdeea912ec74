// The PNG encoder and the safe file write. The file is a palette image of these chunks, each
// a 4-byte big-endian data length, the 4-letter type, the data and the CRC-32 of type and
// data:
//   signature  137 'P' 'N' 'G' 13 10 26 10
//   IHDR       width, height (4 bytes each), bit depth, colour type 3 (palette),
//              compression 0, filter method 0, interlace 0
//   PLTE       3 bytes (red, green, blue) per palette entry
//   pHYs       pixels per unit along x and along y (4 bytes each), unit 0: the pixel's
//              aspect only
//   IDAT       the zlib stream (rundeflate.h) of every row, each behind its filter-type
//              byte (0, none)
//   IEND       empty
// Rows are packed at the smallest depth of 1, 2, 4 or 8 bits that holds every palette index,
// the leftmost pixel in the highest bits, a part-filled last byte padded with zeros.
#include "platform/graphics/png.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/graphics/rundeflate.h"
#include "platform/system/atomicfile.h"

namespace {

constexpr std::uint8_t SIGNATURE[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
constexpr std::uint8_t COLOR_TYPE_PALETTE = 3;
constexpr std::uint8_t FILTER_NONE = 0;
constexpr std::uint8_t UNIT_UNKNOWN = 0;
constexpr std::uint32_t LARGEST_PNG_NUMBER = 0x7FFFFFFF;
// The one IDAT chunk holds at most LARGEST_PNG_NUMBER bytes: 9/8 of the image data at most.
constexpr std::size_t LARGEST_AREA = std::size_t{1} << 30;

/// The smallest PNG bit depth that holds every palette index.
int bitdepth(std::size_t colors) {
  if (colors <= 2) return 1;
  if (colors <= 4) return 2;
  if (colors <= 16) return 4;
  return 8;
}

/// count pixels (at most 8) at DEPTH bits each into whole bytes, the last one padded with
/// zeros; each index is taken to fit in DEPTH bits.
template <int DEPTH>
void packpixels(const std::uint8_t* in, int count, std::uint8_t* out) {
  constexpr int PER_BYTE = 8 / DEPTH;
  for (int i = 0; i * PER_BYTE < count; ++i) {
    unsigned byte = 0;
    for (int k = 0; k < PER_BYTE && i * PER_BYTE + k < count; ++k)
      byte |= unsigned{in[i * PER_BYTE + k]} << (8 - DEPTH * (k + 1));
    out[i] = static_cast<std::uint8_t>(byte);
  }
}

/// Eight pixels into DEPTH whole bytes.
template <int DEPTH>
void packword(const std::uint8_t* in, std::uint8_t* out) {
  constexpr int PER_BYTE = 8 / DEPTH;
  for (int i = 0; i < DEPTH; ++i) {
    unsigned byte = 0;
    for (int k = 0; k < PER_BYTE; ++k)
      byte |= unsigned{in[i * PER_BYTE + k]} << (8 - DEPTH * (k + 1));
    out[i] = static_cast<std::uint8_t>(byte);
  }
}

/// One row at DEPTH bits per pixel into out, which holds zeros: eight background pixels, the
/// most of any page, are one zero word and left as they are. Returns the OR of the pixels.
template <int DEPTH>
std::uint64_t packrow(const std::uint8_t* in, int width, std::uint8_t* out) {
  constexpr int WORD = 8;
  std::uint64_t any = 0;
  int x = 0;
  for (; x + WORD <= width; x += WORD) {
    std::uint64_t word = 0;
    std::memcpy(&word, in + x, WORD);
    if (word == 0) continue;
    any |= word;
    if constexpr (DEPTH == 8)
      std::memcpy(out + x, in + x, WORD);
    else
      packword<DEPTH>(in + x, out + x / WORD * DEPTH);
  }
  for (int k = x; k < width; ++k) any |= in[k];
  if (x < width) packpixels<DEPTH>(in + x, width - x, out + x / WORD * DEPTH);
  return any;
}

/// The image data before compression, each row behind its filter byte, and the OR of every
/// pixel folded into one byte (no pixel exceeds it).
template <int DEPTH>
unsigned packrows(const FrameBuffer& page, std::size_t rowbytes, std::vector<std::uint8_t>& data) {
  data.assign((rowbytes + 1) * static_cast<std::size_t>(page.height), FILTER_NONE);
  const std::size_t width = static_cast<std::size_t>(page.width);
  std::uint64_t any = 0;
  for (std::size_t y = 0; y < static_cast<std::size_t>(page.height); ++y)
    any |= packrow<DEPTH>(page.pixels.data() + width * y, page.width,
                          data.data() + (rowbytes + 1) * y + 1);
  unsigned folded = 0;
  for (int k = 0; k < 8; ++k) folded |= static_cast<unsigned>(any >> (8 * k)) & 0xFFu;
  return folded;
}

unsigned pack(const FrameBuffer& page, int depth, std::size_t rowbytes,
              std::vector<std::uint8_t>& data) {
  switch (depth) {
    case 1:
      return packrows<1>(page, rowbytes, data);
    case 2:
      return packrows<2>(page, rowbytes, data);
    case 4:
      return packrows<4>(page, rowbytes, data);
    default:
      return packrows<8>(page, rowbytes, data);
  }
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                             static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  out.insert(out.end(), b, b + 4);
}

/// Ends the chunk that starts at `at` (its data being the rest of out): fills in its length
/// and appends its CRC.
void sealchunk(std::vector<std::uint8_t>& out, std::size_t at) {
  const std::size_t length = out.size() - at - 8;
  for (int k = 0; k < 4; ++k) out[at + k] = static_cast<std::uint8_t>(length >> (24 - 8 * k));
  put32(out, static_cast<std::uint32_t>(crc32_z(0, out.data() + at + 4, length + 4)));
}

/// Starts a chunk: a length to be filled in by sealchunk, then the type.
std::size_t startchunk(std::vector<std::uint8_t>& out, std::string_view type) {
  const std::size_t at = out.size();
  put32(out, 0);
  out.insert(out.end(), type.begin(), type.end());
  return at;
}

void header(const FrameBuffer& page, int depth, std::vector<std::uint8_t>& out) {
  out.insert(out.end(), std::begin(SIGNATURE), std::end(SIGNATURE));
  std::size_t at = startchunk(out, "IHDR");
  put32(out, static_cast<std::uint32_t>(page.width));
  put32(out, static_cast<std::uint32_t>(page.height));
  const std::uint8_t rest[5] = {static_cast<std::uint8_t>(depth), COLOR_TYPE_PALETTE, 0, 0, 0};
  out.insert(out.end(), rest, rest + 5);
  sealchunk(out, at);
  at = startchunk(out, "PLTE");
  for (const Rgb& c : page.palette) out.insert(out.end(), {c.r, c.g, c.b});
  sealchunk(out, at);
  // A pixel w wide and h high: h pixels per unit across, w down.
  at = startchunk(out, "pHYs");
  put32(out, page.pixel_height);
  put32(out, page.pixel_width);
  out.push_back(UNIT_UNKNOWN);
  sealchunk(out, at);
}

void imagedata(const std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& out) {
  const std::size_t at = startchunk(out, "IDAT");
  RunDeflate(data, out);
  sealchunk(out, at);
}

bool validpage(const FrameBuffer& page, std::string& error) {
  const std::size_t area = static_cast<std::size_t>(std::max(page.width, 0)) *
                           static_cast<std::size_t>(std::max(page.height, 0));
  if (page.width <= 0 || page.height <= 0 || page.palette.empty() || page.palette.size() > 256 ||
      page.pixels.size() != area) {
    error = "no page to write";
    return false;
  }
  if (area > LARGEST_AREA) {
    error = "page too large for a PNG image";
    return false;
  }
  if (page.pixel_width == 0 || page.pixel_height == 0 || page.pixel_width > LARGEST_PNG_NUMBER ||
      page.pixel_height > LARGEST_PNG_NUMBER) {
    error = "page has no pixel shape";
    return false;
  }
  return true;
}

/// Whether every pixel is an index into the palette, given the OR of them all: on every page
/// drawn the OR is, and then so is every pixel.
bool inpalette(const FrameBuffer& page, unsigned any, std::string& error) {
  if (any < page.palette.size() ||
      *std::max_element(page.pixels.begin(), page.pixels.end()) < page.palette.size())
    return true;
  error = "page holds a colour outside its palette";
  return false;
}

}  // namespace

bool EncodePng(const FrameBuffer& page, std::vector<std::uint8_t>& png, std::string& error) {
  if (!validpage(page, error)) return false;
  const int depth = bitdepth(page.palette.size());
  const std::size_t rowbytes = (static_cast<std::size_t>(page.width) * depth + 7) / 8;
  thread_local std::vector<std::uint8_t> data;
  if (!inpalette(page, pack(page, depth, rowbytes, data), error)) return false;
  png.clear();
  header(page, depth, png);
  imagedata(data, png);
  sealchunk(png, startchunk(png, "IEND"));
  return true;
}

bool WritePng(const FrameBuffer& page, const std::string& path, std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (!EncodePng(page, bytes, error)) {
    error = path + ": " + error;
    return false;
  }
  return WriteFileAtomically(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}
