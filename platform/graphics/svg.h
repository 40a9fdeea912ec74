// Pages as SVG: the drawing calls of one page, as a RecordingGraphics kept them, written as
// vector graphics on the adapter's page size. Lines, dashes, pixels, rectangles and texts keep
// their pixel positions and palette colours; a pixel (x, y) is the unit square from (x, y).
#pragma once

#include <string>
#include <vector>

#include "platform/graphics/memorygraphics.h"
#include "platform/graphics/recordinggraphics.h"

/// The page drawn by calls (from their last InitGraph on) on a page of page's size and palette.
std::string PageSvg(const std::vector<GraphicsCall>& calls, const FrameBuffer& page);
/// Writes text to path through a temporary file in the same directory, renamed once complete.
bool WriteTextFile(const std::string& text, const std::string& path, std::string& error);
