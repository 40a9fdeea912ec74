// The plotting module's start-up (plotinit) and the graphics check grcheck.
#include <array>

#include "platform/graphics/graphics.h"
#include "plotlib/conlev.h"
#include "plotlib/plotlib.h"
#include "plotlib/startup.h"
#include "plotlib/state.h"

namespace {

/// Screen sizes of the modes without a factor of their own, for the pixel-shape rule.
struct ModeSize {
  int driver, mode, width, height;
};
constexpr ModeSize MODE_SIZES[] = {
    {DRIVER_MCGA, 0, 320, 200},   {DRIVER_MCGA, 1, 320, 200},     {DRIVER_MCGA, 2, 320, 200},
    {DRIVER_MCGA, 3, 320, 200},   {DRIVER_MCGA, 4, 640, 200},     {DRIVER_MCGA, 5, 640, 480},
    {DRIVER_EGA64, 0, 640, 200},  {DRIVER_EGA64, 1, 640, 350},    {DRIVER_EGAMONO, 3, 640, 350},
    {DRIVER_IBM8514, 0, 640, 480}, {DRIVER_IBM8514, 1, 1024, 768}, {DRIVER_ATT400, 0, 320, 200},
    {DRIVER_ATT400, 1, 320, 200}, {DRIVER_ATT400, 2, 320, 200},   {DRIVER_ATT400, 3, 320, 200},
    {DRIVER_ATT400, 4, 640, 200}, {DRIVER_ATT400, 5, 640, 400},   {DRIVER_PC3270, 0, 720, 350},
};

/// A 4:3 screen of width x height pixels: how many pixel columns match one pixel row in length.
double pixelshape(int width, int height) { return (3.0 * width) / (4.0 * height); }

void registerdrivers(Graphics& g) {
  // Hercules, then CGA (which serves the MCGA too), then EGA/VGA.
  for (int driver : {DRIVER_HERCMONO, DRIVER_CGA, DRIVER_VGA}) {
    if (g.RegisterDriver(driver) < 0) grcheck();
  }
}

}  // namespace

double aspectfor(int driver, int mode) {
  switch (driver) {
    case DRIVER_CGA: return mode == 4 ? 7.0 / 3.0 : 7.0 / 6.0;
    case DRIVER_HERCMONO: return 25.0 / 17.0;
    case DRIVER_EGA: return 1.46;
    case DRIVER_VGA: return 1.474;
    default: break;
  }
  for (const ModeSize& m : MODE_SIZES) {
    if (m.driver == driver && m.mode == mode) return pixelshape(m.width, m.height);
  }
  return 1.0;  // an unknown mode: square pixels
}

void grcheck() {
  PlotState& p = plot();
  Graphics& g = *p.host.graphics;
  p.grresult = g.GraphResult();
  if (p.grresult == GR_OK) return;
  g.CloseGraph();
  if (p.host.write_line) {
    p.host.write_line(" *** Graphics error *** ");
    p.host.write_line(g.GraphErrorMsg(p.grresult));
  }
  if (p.host.end_program) p.host.end_program(GRAPHICS_ERROR_EXIT);
}

void plotinit(const PlotHost& host) {
  PlotState& p = plot();
  p.host = host;
  p.dqtab = TRACE_DQ;
  p.drtab = TRACE_DR;
  Graphics& g = *p.host.graphics;
  registerdrivers(g);
  int driver = DETECT, mode = 0;
  g.DetectGraph(driver, mode);
  p.grdriver = static_cast<std::int16_t>(driver);
  p.grmode = static_cast<std::int16_t>(mode);
  grcheck();
  p.aspect = aspectfor(driver, mode);
  p.labels.lblgap = 9;
  p.labels.lblevery = 2;
  p.labels.lblon = true;
  p.labels.lblwidth = 1;
  p.labels.lbldec = 1;
}
