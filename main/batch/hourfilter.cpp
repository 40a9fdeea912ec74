#include "main/batch/hourfilter.h"

#include "main/formats/hourselection.h"
#include "main/pages/pagename.h"

namespace {

std::string Stamp(const HourGridRecord& r) {
  return FormatHourStamp(r.year, r.month, r.day, r.hour);
}

void ReportNoneChosen(Reporter& report, const Options& options, std::size_t records,
                      const HourGridRecord& first, const HourGridRecord& last) {
  report.At(ShownFileName(options.input), "--hours " + options.hours + " chooses none of its " +
                               std::to_string(records) + " records, which run from " +
                               Stamp(first) + " to " + Stamp(last));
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
    ReportNoneChosen(report, options, records.size(), records.front(), records.back());
    return false;
  }
  records.resize(kept);
  if (named) names.resize(kept);
  return true;
}

bool HourFilter::Open(Reporter& report, const Options& options) {
  all_ = options.hours.empty();
  std::string error;
  if (!all_ && !HourSelection::Parse(options.hours, selection_, error)) {
    report.Usage("--hours: " + error);  // the parser has refused it already
    return false;
  }
  return true;
}

bool HourFilter::Chosen(const HourGridRecord& r, long number) const {
  return all_ || selection_.Matches(r.year, r.month, r.day, r.hour, number);
}

bool HourFilter::AnyChosen(Reporter& report, const Options& options, std::size_t records,
                           std::size_t chosen, const HourGridRecord& first,
                           const HourGridRecord& last) const {
  if (chosen > 0 || records == 0) return true;
  ReportNoneChosen(report, options, records, first, last);
  return false;
}
