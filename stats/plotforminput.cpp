#include "stats/plotforminput.h"

namespace {

// The receptor text opens with the line "1 n" and the area; the hour header of period k
// stands at line FIRST_HEADER + k (n + 1).
constexpr long FIRST_HEADER = 3;

}  // namespace

PlotFormInput::PlotFormInput(std::istream& in, const PlotScan& scan, const GridArea& area)
    : scan_(scan), text_(in, scan, area), stream_(&text_), receptors_(stream_) {}

long PlotFormInput::FileLine(long text_line) const {
  if (scan_.periods.empty() || text_line < FIRST_HEADER) return 0;
  auto k = static_cast<std::size_t>((text_line - FIRST_HEADER) / (scan_.receptors + 1));
  return scan_.periods[std::min(k, scan_.periods.size() - 1)].line;
}

bool PlotFormInput::ReadPlaces(InputPlaces& places) {
  return receptors_.ReadPlaces(places);
}

bool PlotFormInput::NextHour(InputHour& hour, std::vector<double>& values) {
  if (!receptors_.NextHour(hour, values)) return false;
  hour.line = FileLine(hour.line);
  return true;
}

bool PlotFormInput::Failed() const {
  return text_.Failed() || receptors_.Failed();
}

const InputError& PlotFormInput::Error() const {
  // A fault of the second reading is the POSTFILE's own, at its line; any other fault of the
  // receptor text is named by the period it falls in.
  if (text_.Failed())
    error_ = {text_.Error().line, text_.Error().message};
  else
    error_ = {FileLine(receptors_.Error().line), receptors_.Error().message};
  return error_;
}
