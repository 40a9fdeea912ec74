// The contour page in its parts. contour (plotlib.h) = drawpage + ShowPage + the wait for
// Enter + CloseGraph; batch work calls drawpage and takes the finished page from its own
// graphics device without waiting. framebox is the frame-size rule on its own, for tests.
#pragma once

#include <cstdint>
#include <string_view>

#include "plotlib/grid.h"

struct TerrainFile;

/// The frame box in pixels: columns left..right, rows top..bottom. fits is false when the
/// window's shape puts the box beyond the 16-bit pixel range (the other fields are then 0).
struct FrameBox {
  int left = 0, right = 0, top = 0, bottom = 0;
  bool fits = true;
};

/// Sizes the frame to the window's height-to-width ratio q on a screen of maxx x maxy (largest
/// pixel numbers); hh is the text height that sets the title and prompt margins. A window too
/// wide for the full height is sized by the full width instead, so that it always fits.
FrameBox framebox(int maxx, int maxy, int hh, double aspect, double q);

/// What drawpage did: a page was drawn (and graphics mode is on), or the page was refused
/// with its three error lines written through the host (graphics mode is off again).
enum class PageOutcome { Drawn, LevelError, MappingError, WindowError };

/// Steps up to and including pressenter of the contour page. On a mapping error graphics mode
/// is left and the three lines are written, but the program is not ended: contour does that.
PageOutcome drawpage(const Grid& grid, double gx1, double gy1, double gx2, double gy2, double wx1,
                     double wy1, double wx2, double wy2, double lower, double upper, double step,
                     std::string_view title, std::string_view hillfile);
/// The same page with the hill's outlines already read (none when hill is null): batch pages
/// read the terrain file once and draw every page from memory.
PageOutcome drawpage(const Grid& grid, double gx1, double gy1, double gx2, double gy2, double wx1,
                     double wy1, double wx2, double wy2, double lower, double upper, double step,
                     std::string_view title, const TerrainFile* hill);
/// The rest of contour after drawpage: a drawn page is shown, Enter awaited and graphics mode
/// left; a mapping error ends the program.
void finishpage(PageOutcome outcome);

/// Writes "Press ENTER to continue." centred at the foot of the graphics screen.
void pressenter();
