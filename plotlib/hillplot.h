// hillplot: the terrain hill's outline lines drawn under the contours of a page, through the
// current world-to-device mapping, in the colour and line style the page has set. hillplot
// reads the file from the host's terrain directory and checks it whole before anything is
// drawn, so that a damaged file leaves no half-drawn outline; hilldraw draws outlines that
// were read before (the pages of both commands read the file once per page or once per run).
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
