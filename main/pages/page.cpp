// The world window and the title of an hour's page.
#include "main/pages/page.h"

#include <algorithm>

#include "textui/screen.h"

namespace {
constexpr std::size_t TITLE_LENGTH = 60;
}  // namespace

std::string MakePageTitle(std::string_view plotname, const HourGridRecord& r) {
  std::string name(plotname);
  UpperCaseText(name);
  TrimLeading(name);
  TrimTrailing(name);
  std::string title = name + "   " + IntToText(r.year, 2) + "/" + IntToText(r.month, 2) + "/" +
                      IntToText(r.day, 2) + " HOUR " + IntToText(r.hour, 2);
  title = title.substr(0, std::min(title.size(), TITLE_LENGTH));
  TrimLeading(title);
  TrimTrailing(title);
  return title;
}

AreaBounds PlotWindowOf(const AreaBounds& t, const HourGridRecord& r) {
  return AreaBounds{std::min(t.xmin, r.xmin), std::max(t.xmax, r.xmax), std::min(t.ymin, r.ymin),
                    std::max(t.ymax, r.ymax)};
}

