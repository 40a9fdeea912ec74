#include "plotlib/hillplot.h"

#include "platform/graphics/graphics.h"
#include "plotlib/mapping.h"
#include "plotlib/state.h"

namespace {

constexpr int OUTLINE_START_COLOR = 1;

thread_local std::string g_hillerror;

void drawoutline(Graphics& g, const TerrainOutline& outline) {
  std::int16_t ix = 0, iy = 0;
  mapxy(outline.points.front().x, outline.points.front().y, ix, iy);
  g.MoveTo(ix, iy);
  g.PutPixel(ix, iy, OUTLINE_START_COLOR);
  for (std::size_t i = 1; i < outline.points.size(); ++i) {
    mapxy(outline.points[i].x, outline.points[i].y, ix, iy);
    g.LineTo(ix, iy);
  }
}

}  // namespace

void hilldraw(const TerrainFile& file) {
  Graphics& g = *plot().host.graphics;
  for (const TerrainOutline& outline : file.outlines) drawoutline(g, outline);
}

bool hillplot(std::string_view hillfile) {
  g_hillerror.clear();
  std::string path = (plot().host.terrain_dir / std::string(hillfile)).string();
  TerrainFile file;
  if (loadterrainfile(path, path, file, g_hillerror) != TerrainLoad::Read) return false;
  hilldraw(file);
  return true;
}

const std::string& hillerror() {
  return g_hillerror;
}
