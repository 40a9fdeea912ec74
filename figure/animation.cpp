#include "figure/animation.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>

#include "platform/system/atomicfile.h"

namespace {

constexpr std::size_t PALETTE_SIZE = 256;

int Channel(std::uint32_t c, int shift) {
  return static_cast<int>((c >> shift) & 0xFF);
}

int OutputToString(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)
      ->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  return length;
}

}  // namespace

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
      EGifPutExtensionBlock(gif, 3, LOOP_FOREVER) != GIF_OK ||
      EGifPutExtensionTrailer(gif) != GIF_OK) {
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
    auto* row = const_cast<GifPixelType*>(frame.data() + static_cast<std::size_t>(y) *
                                                             static_cast<std::size_t>(width_));
    ok = EGifPutLine(gif, row, width_) == GIF_OK;
  }
  if (!ok) {
    error = path_ + ": cannot write frame " + std::to_string(frames_ + 1) + ": " +
            GifErrorString(gif->Error);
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
