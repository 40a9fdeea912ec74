// hillplot: the terrain hill's outline lines drawn under the contours of a page, through the
// current world-to-device mapping, in the colour and line style the page has set. The file is
// read from the host's terrain directory anew on every page and checked whole before anything
// is drawn, so that a damaged file leaves no half-drawn outline.
#pragma once

#include <string>
#include <string_view>

#include "plotlib/terrainfile.h"

/// Reads and draws the outline lines of the terrain plot file hillfile. False (nothing drawn)
/// when the file cannot be read or is damaged; hillerror() then says why.
bool hillplot(std::string_view hillfile);
/// Draws the outline lines of a file already read.
void hilldraw(const TerrainFile& file);
/// Why the last hillplot of this thread failed ("NAME:LINE: what"); empty after success.
const std::string& hillerror();
