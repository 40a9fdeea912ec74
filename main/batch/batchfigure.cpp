// isolyn --plot FILE.GRD --style figure: the records read and chosen (--hours), the options
// (checked in form by the parser) turned into a figure job, and the job run.
#include <charconv>
#include <cmath>
#include <filesystem>

#include "figure/figurebatch.h"
#include "main/batch/batch.h"
#include "main/batch/hourfilter.h"
#include "main/cli/report.h"
#include "main/pages/pagename.h"

namespace {

/// The job of the options; false with a usage error (which the parser lets through only when
/// the figure's rules and its own differ).
bool FigureJobOf(Reporter& report, const Options& o, FigureJob& job) {
  const FigureArgs& a = o.figure;
  std::string error;
  if (!ParseLevelRequest(o.levels, a.levels_at, a.limit, job.levels, error)) {
    report.Usage(error);
    return false;
  }
  job.dpi = a.dpi.empty() ? 200.0 : std::stod(a.dpi);
  if (!a.size.empty()) {
    const double scale = a.dpi.empty() ? 1.0 : job.dpi;
    const auto x = a.size.find('x');
    job.width = std::round(std::stod(a.size.substr(0, x)) * scale);
    job.height = std::round(std::stod(a.size.substr(x + 1)) * scale);
    job.size_given = true;
  }
  if (!a.fps.empty()) job.fps = std::stoi(a.fps);
  job.format = o.format == "svg"   ? FigureFormat::Svg
               : o.format == "pdf" ? FigureFormat::Pdf
                                   : FigureFormat::Png;
  job.input = o.input;
  job.outdir = o.output.empty() ? "." : o.output;
  job.fill = a.fill;
  job.units = a.units;
  job.title = a.title;
  job.hill = o.hill;
  job.receptors = a.receptors;
  job.pdf_book = a.pdf_book;
  job.animate = a.animate;
  job.jobs = o.jobs;
  return true;
}

/// The records of the grid file that --hours chooses, with their file names.
bool ChosenRecords(Reporter& report, const Options& o, FigureJob& job) {
  GridFileReader reader;
  std::string error;
  if (!reader.Open(o.input, error)) {
    report.Fault(error);
    return false;
  }
  HourGridRecord r;
  while (reader.Next(r)) job.records.push_back(r);
  if (reader.ReadError())
    report.Fault(o.input + ": a read error ended the file after record " +
                 std::to_string(job.records.size()));
  else if (reader.PartialRecord() > 0)
    report.Fault(o.input + ": the last record is incomplete and was not drawn");
  PageNamer namer(GridBaseName(std::filesystem::path(o.input).filename().string()));
  for (const HourGridRecord& rec : job.records) job.names.push_back(namer.Next(rec));
  std::vector<long> numbers;
  if (!SelectHours(report, o, job.records, job.names, numbers)) return false;
  if (job.records.empty()) {
    report.Fault(o.input + ": no hourly data");
    return false;
  }
  return true;
}

}  // namespace

int RunFigurePlot(const Options& options) {
  Reporter report;
  FigureJob job;
  if (!FigureJobOf(report, options, job)) return report.ExitCode();
  if (!ChosenRecords(report, options, job)) return report.ExitCode();
  const int code = RunFigures(job);
  return report.Failed() ? report.ExitCode() : code;
}
