#include "figure/animation.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/system/atomicfile.h"

namespace {

constexpr std::size_t PALETTE_SIZE = 256;

int Channel(std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

int Distance(std::uint32_t a, std::uint32_t b) {
  const int dr = Channel(a, 16) - Channel(b, 16), dg = Channel(a, 8) - Channel(b, 8),
            db = Channel(a, 0) - Channel(b, 0);
  return 2 * dr * dr + 4 * dg * dg + 3 * db * db;
}

void AddExact(std::vector<std::uint32_t>& out, const Rgb& c) {
  const std::uint32_t v = Rgb8(c);
  if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
}

int OutputToString(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data),
                                                  static_cast<std::size_t>(length));
  return length;
}

}  // namespace

std::vector<std::uint32_t> AnimationPalette(const std::vector<const Figure*>& figures) {
  std::vector<std::uint32_t> exact;
  AddExact(exact, WHITE);
  AddExact(exact, RECEPTOR_COLOUR);
  for (const Figure* f : figures) {
    for (const Area& a : f->bands) AddExact(exact, a.colour);
    for (const Area& a : f->swatches) AddExact(exact, a.colour);
    for (const Stroke& s : f->map_lines) AddExact(exact, s.colour);
    for (const Stroke& s : f->furniture) AddExact(exact, s.colour);
    for (const Text& t : f->texts) AddExact(exact, t.colour);
  }
  if (exact.size() > PALETTE_SIZE - 27) exact.resize(PALETTE_SIZE - 27);
  int side = 2;
  while ((side + 1) * (side + 1) * (side + 1) + exact.size() <= PALETTE_SIZE) ++side;
  std::vector<std::uint32_t> palette = exact;
  for (int r = 0; r < side; ++r)
    for (int g = 0; g < side; ++g)
      for (int b = 0; b < side; ++b) {
        auto level = [side](int i) { return static_cast<std::uint32_t>(std::lround(255.0 * i / (side - 1))); };
        palette.push_back(level(r) << 16 | level(g) << 8 | level(b));
      }
  palette.resize(PALETTE_SIZE, 0);
  return palette;
}

std::vector<std::uint8_t> IndexFrame(const std::vector<std::uint32_t>& pixels,
                                     const std::vector<std::uint32_t>& palette) {
  std::unordered_map<std::uint32_t, std::uint8_t> known;
  for (std::size_t i = palette.size(); i-- > 0;) known[palette[i]] = static_cast<std::uint8_t>(i);
  std::vector<std::uint8_t> out(pixels.size());
  std::uint32_t last = 0xFFFFFFFF;
  std::uint8_t last_index = 0;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const std::uint32_t c = pixels[i] & 0xFFFFFF;
    if (c != last) {
      auto it = known.find(c);
      if (it == known.end()) {
        std::size_t best = 0;
        for (std::size_t k = 1; k < palette.size(); ++k)
          if (Distance(c, palette[k]) < Distance(c, palette[best])) best = k;
        it = known.emplace(c, static_cast<std::uint8_t>(best)).first;
      }
      last = c;
      last_index = it->second;
    }
    out[i] = last_index;
  }
  return out;
}

GifWriter::~GifWriter() {
  if (gif_) {
    int error = 0;
    EGifCloseFile(static_cast<GifFileType*>(gif_), &error);
  }
}

bool GifWriter::Open(const std::string& path, int width, int height,
                     const std::vector<std::uint32_t>& palette, int fps, std::string& error) {
  path_ = path;
  width_ = width;
  height_ = height;
  delay_ = std::max(2, static_cast<int>(std::lround(100.0 / std::max(1, fps))));
  int code = 0;
  GifFileType* gif = EGifOpen(&bytes_, OutputToString, &code);
  if (!gif) {
    error = path + ": cannot start the GIF: " + GifErrorString(code);
    return false;
  }
  gif_ = gif;
  EGifSetGifVersion(gif, true);
  std::vector<GifColorType> colours(PALETTE_SIZE);
  for (std::size_t i = 0; i < PALETTE_SIZE; ++i)
    colours[i] = GifColorType{static_cast<GifByteType>(Channel(palette[i], 16)),
                              static_cast<GifByteType>(Channel(palette[i], 8)),
                              static_cast<GifByteType>(Channel(palette[i], 0))};
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(PALETTE_SIZE), colours.data());
  const bool ok = map && EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK;
  GifFreeMapObject(map);
  static const GifByteType NETSCAPE[] = "NETSCAPE2.0";
  static const GifByteType LOOP_FOREVER[] = {1, 0, 0};
  if (!ok || EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
      EGifPutExtensionBlock(gif, 11, NETSCAPE) != GIF_OK ||
      EGifPutExtensionBlock(gif, 3, LOOP_FOREVER) != GIF_OK || EGifPutExtensionTrailer(gif) != GIF_OK) {
    error = path + ": cannot start the GIF: " + GifErrorString(gif->Error);
    return false;
  }
  return true;
}

bool GifWriter::Add(const std::vector<std::uint8_t>& frame, std::string& error) {
  auto* gif = static_cast<GifFileType*>(gif_);
  GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, delay_, NO_TRANSPARENT_COLOR};
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  bool ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, width_, height_, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < height_; ++y) {
    auto* row = const_cast<GifPixelType*>(frame.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_));
    ok = EGifPutLine(gif, row, width_) == GIF_OK;
  }
  if (!ok) {
    error = path_ + ": cannot write frame " + std::to_string(frames_ + 1) + ": " + GifErrorString(gif->Error);
    return false;
  }
  ++frames_;
  return true;
}

bool GifWriter::Close(std::string& error) {
  int code = 0;
  const bool closed = EGifCloseFile(static_cast<GifFileType*>(gif_), &code) == GIF_OK;
  gif_ = nullptr;
  if (!closed) {
    error = path_ + ": cannot finish the GIF: " + GifErrorString(code);
    return false;
  }
  return WriteFileAtomically(path_, bytes_, error);
}
