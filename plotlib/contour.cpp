// The contour page: levels, frame, hill outline, title, contour lines, prompt, wait.
#include "plotlib/contour.h"

#include <array>
#include <cmath>
#include <string>

#include "platform/graphics/graphics.h"
#include "plotlib/clgen.h"
#include "plotlib/conlev.h"
#include "plotlib/hillplot.h"
#include "plotlib/mapping.h"
#include "plotlib/pen.h"
#include "plotlib/plotlib.h"
#include "plotlib/startup.h"
#include "plotlib/state.h"

namespace {

constexpr int MARGIN_GAP = 2;  // pixels between the title (prompt) and the frame
constexpr int HILL_COLOR_CGA = 3;
constexpr int HILL_COLOR_EGA_VGA = 14;
constexpr int CONTOUR_COLOR_CGA = 2;
constexpr int CONTOUR_COLOR_EGA_VGA = 12;
constexpr std::string_view PROMPT = "Press ENTER to continue.";

Graphics& gr() {
  return *plot().host.graphics;
}

/// The frame's sizes are worked out in doubles: a window of an extreme shape (a reversed x range
/// against a height near 1e300) asks for billions of pixels, which no int holds. A box beyond
/// the 16-bit pixel range of the mapping is marked as not fitting.
constexpr double PIXEL_LIMIT = 32767.0;

bool inpixelrange(double v) {
  return v >= -PIXEL_LIMIT && v <= PIXEL_LIMIT;
}

void writestatuserror() {
  const auto& write = plot().host.write_line;
  if (!write) return;
  const RoutineStatusRecord& status = RoutineStatus();
  write("***ERROR*** from routine contour");
  write(status.message.view());
  write(status.routine.view());
}

bool cgamode0() {
  return plot().grdriver == DRIVER_CGA && plot().grmode == 0;
}

int hillcolor() {
  if (cgamode0()) return HILL_COLOR_CGA;
  if (plot().grdriver == DRIVER_EGA64 || plot().grdriver == DRIVER_VGA) return HILL_COLOR_EGA_VGA;
  return gr().GetMaxColor();
}

int contourcolor() {
  if (cgamode0()) return CONTOUR_COLOR_CGA;
  int d = plot().grdriver;
  if (d == DRIVER_EGA || d == DRIVER_EGA64 || d == DRIVER_VGA) return CONTOUR_COLOR_EGA_VGA;
  return gr().GetMaxColor();
}

/// Level numbers 1, 1 + lblevery, ... are labelled when labels are on.
std::array<bool, MAXLEVELS> labelflags() {
  std::array<bool, MAXLEVELS> flags{};
  for (int i = 1; i <= MAXLEVELS; ++i) flags[i - 1] = labelledlevel(plot().labels, i);
  return flags;
}

/// The window's height-to-width ratio, or false when it has none (no width, no height, or
/// bounds that are not numbers).
bool windowratio(double wx1, double wy1, double wx2, double wy2, double& q) {
  if (wx2 == wx1 || wy2 == wy1) return false;
  q = (wy2 - wy1) / (wx2 - wx1);
  return std::isfinite(q);
}

bool finitebounds(double a, double b, double c, double d) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

/// A grid read from a damaged file may hold NaN or infinities, which would send the traced
/// lines to wherever the mapping puts a point that is not a number.
bool finitegrid(const Grid& grid) {
  for (const auto& column : grid)
    for (double v : column)
      if (!std::isfinite(v)) return false;
  return true;
}

/// A page whose window cannot be sized: reported like a level error, nothing drawn.
PageOutcome windowerror(std::string_view message) {
  SetRoutineStatus(STATUS_ERROR, message, "contour");
  writestatuserror();
  return PageOutcome::WindowError;
}

PageOutcome mappingerror() {
  gr().CloseGraph();
  writestatuserror();
  return PageOutcome::MappingError;
}

std::int16_t i16(int v) {
  return static_cast<std::int16_t>(v);
}

/// The hill of a page: a terrain file read by hillplot, or outlines already in memory.
struct PageHill {
  std::string_view file;
  const TerrainFile* outlines = nullptr;
};

/// Steps 9 to 12: the window mapping, the hill outline and the frame.
bool drawframe(const FrameBox& box, int hh, int hp, double wx1, double wy1, double wx2, double wy2,
               const PageHill& hill) {
  if (!box.fits) {
    SetRoutineStatus(STATUS_ERROR, "one or more image coordinates out of range", "setmap");
    return false;
  }
  setmap(i16(box.left), i16(box.right), i16(box.top + hh + MARGIN_GAP),
         i16(box.bottom - (hp + MARGIN_GAP)), wx1, wx2, wy1, wy2, 1);
  if (RoutineStatus().code == STATUS_ERROR) return false;
  if (hill.outlines != nullptr)
    hilldraw(*hill.outlines);
  else if (!hill.file.empty())
    hillplot(hill.file);
  gr().SetLineStyle(SOLID_LINE, 0, NORM_WIDTH);
  gr().SetColor(gr().GetMaxColor());
  const MapWindowRecord& w = plot().MapWindow;
  gr().Rectangle(w.ix1, w.iy1, w.ix2, w.iy2);
  plot().frame = PageFrame{true, w.ix1, w.iy1, w.ix2, w.iy2};
  return true;
}

/// Step 15: grid-index units 1..20 mapped onto the grid's own rectangle.
bool mapgrid(double gx1, double gy1, double gx2, double gy2) {
  std::int16_t ixa = 0, iya = 0, ixb = 0, iyb = 0;
  mapxy(gx1, gy1, ixa, iya);
  mapxy(gx2, gy2, ixb, iyb);
  setmap(ixa, ixb, iyb, iya, 1.0, 20.0, 1.0, 20.0, 1);
  return RoutineStatus().code != STATUS_ERROR;
}

void drawlevels(const Grid& grid, const std::array<double, MAXLEVELS>& levels,
                std::int16_t nlevels) {
  const std::array<bool, MAXLEVELS> flags = labelflags();
  for (int i = 0; i < nlevels; ++i) {
    plot().labels.lblthis = flags[i];
    conlev(grid, levels[i]);
  }
}

}  // namespace

FrameBox framebox(int maxx, int maxy, int hh, double aspect, double q) {
  FrameBox box;
  double s = static_cast<double>(maxy + 1 - 2 * (hh + MARGIN_GAP)) / (maxx + 1);
  if (s * aspect <= q) {
    double w = std::nearbyint((maxy + 1) * aspect / q);
    if (w <= maxx + 1) {
      // q is positive here, so w lies in 0..maxx + 1.
      const int width = static_cast<int>(w);
      box.top = 0;
      box.bottom = maxy;
      box.left = (maxx - width + 1) / 2;
      box.right = box.left + width - 1;
      return box;
    }
    // Just above the threshold the full height would give a frame wider than the screen;
    // such a window is sized by the width, as a wide one.
  }
  // A reversed window (q below 0) gives a negative height: the rows run the other way.
  double h = std::nearbyint((maxx + 1) * q / aspect);
  double top = std::trunc((maxy - h + 1) / 2);
  double bottom = top + h - 1;
  box.left = 0;
  box.right = maxx;
  box.fits = inpixelrange(top) && inpixelrange(bottom);
  if (!box.fits) return box;
  box.top = static_cast<int>(top);
  box.bottom = static_cast<int>(bottom);
  return box;
}

void pressenter() {
  Graphics& g = gr();
  int h = g.TextHeight(PROMPT);
  g.SetTextStyle(DEFAULT_FONT, HORIZ_DIR, 0);
  g.SetTextJustify(CENTER_TEXT, TOP_TEXT);
  g.OutTextXY(g.GetMaxX() / 2, g.GetMaxY() - h, PROMPT);
}

namespace {

PageOutcome drawhillpage(const Grid& grid, double gx1, double gy1, double gx2, double gy2,
                         double wx1, double wy1, double wx2, double wy2, double lower,
                         double upper, double step, std::string_view title,
                         const PageHill& hill) {
  title = title.substr(0, 60);
  if (!finitegrid(grid)) return windowerror("grid holds values that are not numbers");
  std::array<double, MAXLEVELS> levels{};
  std::int16_t nlevels = 0;
  bool constant = false;
  clgen(grid, lower, upper, step, levels, nlevels, constant);
  if (constant || RoutineStatus().code == STATUS_ERROR) {
    writestatuserror();
    return PageOutcome::LevelError;
  }
  double q = 0.0;
  if (!finitebounds(gx1, gy1, gx2, gy2) || !finitebounds(wx1, wy1, wx2, wy2))
    return windowerror("grid bounds are not finite numbers");
  if (!windowratio(wx1, wy1, wx2, wy2, q)) return windowerror("plot window has no width or height");

  Graphics& g = gr();
  int driver = plot().grdriver, mode = plot().grmode;
  g.InitGraph(driver, mode);
  grcheck();
  g.SetLineStyle(DASHED_LINE, 0, NORM_WIDTH);
  grcheck();
  g.SetColor(hillcolor());
  grcheck();

  int hh = g.TextHeight("H"), hp = g.TextHeight("P");
  FrameBox box = framebox(g.GetMaxX(), g.GetMaxY(), hh, plot().aspect, q);
  if (!drawframe(box, hh, hp, wx1, wy1, wx2, wy2, hill)) return mappingerror();
  g.SetTextJustify(CENTER_TEXT, TOP_TEXT);
  g.OutTextXY(g.GetMaxX() / 2, 0, title);
  g.SetColor(contourcolor());
  if (!mapgrid(gx1, gy1, gx2, gy2)) return mappingerror();
  grcheck();
  drawlevels(grid, levels, nlevels);
  g.SetColor(g.GetMaxColor());
  pressenter();
  return PageOutcome::Drawn;
}

}  // namespace

PageOutcome drawpage(const Grid& grid, double gx1, double gy1, double gx2, double gy2, double wx1,
                     double wy1, double wx2, double wy2, double lower, double upper, double step,
                     std::string_view title, std::string_view hillfile) {
  return drawhillpage(grid, gx1, gy1, gx2, gy2, wx1, wy1, wx2, wy2, lower, upper, step, title,
                      PageHill{hillfile, nullptr});
}

PageOutcome drawpage(const Grid& grid, double gx1, double gy1, double gx2, double gy2, double wx1,
                     double wy1, double wx2, double wy2, double lower, double upper, double step,
                     std::string_view title, const TerrainFile* hill) {
  return drawhillpage(grid, gx1, gy1, gx2, gy2, wx1, wy1, wx2, wy2, lower, upper, step, title,
                      PageHill{{}, hill});
}

void finishpage(PageOutcome outcome) {
  const PlotHost& host = plot().host;
  if (outcome == PageOutcome::MappingError) {
    if (host.end_program) host.end_program(GRAPHICS_ERROR_EXIT);
    return;
  }
  if (outcome != PageOutcome::Drawn) return;
  Graphics& g = gr();
  g.ShowPage();
  if (host.wait_for_enter) host.wait_for_enter();
  g.CloseGraph();
}

void contour(const Grid& grid, double gx1, double gy1, double gx2, double gy2, double wx1,
             double wy1, double wx2, double wy2, double lower, double upper, double step,
             std::string_view title, std::string_view hillfile) {
  finishpage(
      drawpage(grid, gx1, gy1, gx2, gy2, wx1, wy1, wx2, wy2, lower, upper, step, title, hillfile));
}
