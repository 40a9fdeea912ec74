#include "main/batch/hourfilter.h"

#include "main/formats/hourselection.h"

namespace {

std::string Stamp(const HourGridRecord& r) {
  return FormatHourStamp(r.year, r.month, r.day, r.hour);
}

}  // namespace

bool SelectHours(Reporter& report, const Options& options, std::vector<HourGridRecord>& records,
                 std::vector<std::string>& names, std::vector<long>& numbers) {
  numbers.clear();
  HourSelection selection;
  std::string error;
  bool all = options.hours.empty();
  if (!all && !HourSelection::Parse(options.hours, selection, error)) {
    report.Usage("--hours: " + error);  // the parser has refused it already
    return false;
  }
  bool named = names.size() == records.size();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const HourGridRecord& r = records[i];
    long number = static_cast<long>(i) + 1;
    if (!all && !selection.Matches(r.year, r.month, r.day, r.hour, number)) continue;
    records[kept] = r;
    if (named) names[kept] = names[i];
    numbers.push_back(number);
    ++kept;
  }
  if (kept == 0 && !records.empty()) {
    report.At(options.input, "--hours " + options.hours + " chooses none of its " +
                                 std::to_string(records.size()) + " records, which run from " +
                                 Stamp(records.front()) + " to " + Stamp(records.back()));
    return false;
  }
  records.resize(kept);
  if (named) names.resize(kept);
  return true;
}
