// The PNG encoder (libpng, into memory) and the safe file write.
#include "platform/graphics/png.h"

#include "platform/system/atomicfile.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

struct Sink {
  std::vector<std::uint8_t>* bytes;
  char message[200];
};

void onwrite(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  sink->bytes->insert(sink->bytes->end(), data, data + length);
}

void onflush(png_structp) {}

void onerror(png_structp png, png_const_charp message) {
  auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", message);
  png_longjmp(png, 1);
}

void onwarning(png_structp, png_const_charp) {}

/// The smallest PNG bit depth that holds every palette index.
int bitdepth(std::size_t colors) {
  if (colors <= 2) return 1;
  if (colors <= 4) return 2;
  if (colors <= 16) return 4;
  return 8;
}

/// Packs the page's rows at the given depth, leftmost pixel in the highest bits.
std::vector<png_byte> packrows(const FrameBuffer& page, int depth, std::size_t rowbytes) {
  std::vector<png_byte> rows(rowbytes * static_cast<std::size_t>(page.height), 0);
  const int perbyte = 8 / depth;
  for (int y = 0; y < page.height; ++y) {
    png_byte* row = rows.data() + rowbytes * static_cast<std::size_t>(y);
    for (int x = 0; x < page.width; ++x) {
      int shift = 8 - depth * (x % perbyte + 1);
      row[x / perbyte] = static_cast<png_byte>(row[x / perbyte] | (page.At(x, y) << shift));
    }
  }
  return rows;
}

/// The libpng calls; kept apart from objects with destructors because of its longjmp.
bool encode(png_structp png, png_infop info, const FrameBuffer& page, int depth,
            const png_color* palette, int colors, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(page.width),
               static_cast<png_uint_32>(page.height), depth, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, colors);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  return true;
}

bool validpage(const FrameBuffer& page, std::string& error) {
  if (page.width <= 0 || page.height <= 0 || page.palette.empty() || page.palette.size() > 256 ||
      page.pixels.size() != static_cast<std::size_t>(page.width) * page.height) {
    error = "no page to write";
    return false;
  }
  for (std::uint8_t p : page.pixels) {
    if (p >= page.palette.size()) {
      error = "page holds a colour outside its palette";
      return false;
    }
  }
  return true;
}

}  // namespace

bool EncodePng(const FrameBuffer& page, std::vector<std::uint8_t>& png, std::string& error) {
  if (!validpage(page, error)) return false;
  const int depth = bitdepth(page.palette.size());
  const std::size_t rowbytes = (static_cast<std::size_t>(page.width) * depth + 7) / 8;
  std::vector<png_byte> packed = packrows(page, depth, rowbytes);
  std::vector<png_bytep> rows(static_cast<std::size_t>(page.height));
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = packed.data() + rowbytes * y;
  std::vector<png_color> palette;
  for (const Rgb& c : page.palette) palette.push_back(png_color{c.r, c.g, c.b});

  png.clear();
  Sink sink{&png, {}};
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, onerror, onwarning);
  png_infop info = writer ? png_create_info_struct(writer) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&writer, nullptr);
    error = "out of memory for the PNG encoder";
    return false;
  }
  png_set_write_fn(writer, &sink, onwrite, onflush);
  bool ok = encode(writer, info, page, depth, palette.data(), static_cast<int>(palette.size()),
                   rows.data());
  png_destroy_write_struct(&writer, &info);
  if (!ok) error = std::string("PNG encoding failed: ") + sink.message;
  return ok;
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
