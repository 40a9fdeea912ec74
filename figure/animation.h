// The animated GIF of a run of figures: one frame per figure, all in one global palette
// (palette.h) that keeps the colour map exact, looping forever.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "figure/palette.h"

class GifWriter {
 public:
  GifWriter() = default;
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;
  ~GifWriter();
  bool Open(const std::string& path, int width, int height,
            const std::vector<std::uint32_t>& palette, int fps, std::string& error);
  bool Add(const std::vector<std::uint8_t>& frame, std::string& error);
  /// Writes the file (through a temporary file); false with a message on failure.
  bool Close(std::string& error);
  int Frames() const { return frames_; }

 private:
  void* gif_ = nullptr;
  std::string path_;
  std::string bytes_;
  int width_ = 0, height_ = 0, delay_ = 25, frames_ = 0;
};
