// Pages as PNG images: a palette image in the page's own size and colours, with the page's
// pixel shape (pHYs), so that viewers that honour it show the page in its screen's
// proportions; no row filter, and the rows compressed as runs (rundeflate.h), since pages are
// mostly background.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/memorygraphics.h"

/// Encodes the page; false with a message when the page cannot be encoded.
bool EncodePng(const FrameBuffer& page, std::vector<std::uint8_t>& png, std::string& error);
/// Writes the page to path by way of a new temporary file in the same directory, renamed to
/// path once complete, so that path never holds a partial image. False with a message naming
/// the file when that fails; no temporary file is left behind.
bool WritePng(const FrameBuffer& page, const std::string& path, std::string& error);
