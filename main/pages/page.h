// What the screen's pages and the batch pages share: the world window and the title of an
// hour's page.
#pragma once

#include <string>
#include <string_view>

#include "main/formats/gridfile.h"

struct AreaBounds {
  double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
};

/// The title of a record's page under a plot name (upper-cased and trimmed here), cut to 60
/// characters and trimmed.
std::string MakePageTitle(std::string_view plotname, const HourGridRecord& record);
/// The union of the terrain window and the record's bounds.
AreaBounds PlotWindowOf(const AreaBounds& terrain, const HourGridRecord& record);
