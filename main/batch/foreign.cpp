#include "main/batch/foreign.h"

#include <filesystem>
#include <string>

#include "ingest/ingestrun.h"
#include "main/batch/progress.h"
#include "main/cli/report.h"
#include "platform/system/atomicfile.h"

namespace {

IngestRequest request_of(const Options& o) {
  IngestRequest r;
  r.input = o.input;
  r.output = o.output;
  r.average = o.average;
  r.group = o.group;
  r.jobs = o.jobs;
  r.area_given = !o.area.empty();
  if (r.area_given) ParseArea(o.area, r.area.xmin, r.area.xmax, r.area.ymin, r.area.ymax);
  r.on_note = [](const std::string& note) { Reporter().Note(note); };
  return r;
}

int finish(const IngestReport& result) {
  Reporter report;
  if (!result.note.empty()) report.Note(result.note);
  switch (result.outcome) {
    case IngestOutcome::Done:
      break;
    case IngestOutcome::BadInput:
      if (result.where.empty())
        report.Fault(result.message);
      else
        report.At(result.where, result.message);
      break;
    case IngestOutcome::Usage:
      report.Usage(result.message);
      break;
  }
  return report.ExitCode();
}

}  // namespace

bool GridIfForeign(const Options& options, int& code) {
  // A pipe cannot be read twice nor looked into first: it can only be a receptor file.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(options.input, ec)) return false;
  std::string head = ReadFileHead(options.input);
  if (const ForeignReader* reader = IdentifyForeign(head)) {
    ProgressLine progress("periods", "gridded");
    IngestRequest request = request_of(options);
    long records = 0;
    request.on_record = [&](long done) { progress.Update(records = done); };
    IngestReport report = GridForeignFile(request, *reader);
    if (records > 0) progress.Finish(records);  // nothing shown when nothing was gridded
    code = finish(report);
    return true;
  }
  Reporter report;
  if (UnknownForeign(head)) {
    report.At(options.input, ExpectedFiles());
  } else if (!options.average.empty() || !options.group.empty() || !options.area.empty()) {
    report.Usage(options.input +
                 " is a receptor file; --average, --group and --area go with "
                 "a POSTFILE or PLOTFILE");
  } else {
    return false;
  }
  code = report.ExitCode();
  return true;
}

int RunConvert(const Options& options) {
  RemoveTempFilesOnSignals();
  Reporter report;
  std::error_code ec;
  if (!std::filesystem::exists(options.input, ec)) {
    report.At(options.input, "cannot open the file: No such file or directory");
    return report.ExitCode();
  }
  if (!std::filesystem::is_regular_file(options.input, ec)) {
    report.At(options.input, "not a regular file; --convert reads its input twice");
    return report.ExitCode();
  }
  std::string head = ReadFileHead(options.input);
  const ForeignReader* reader = IdentifyForeign(head);
  if (reader == nullptr) {
    report.At(options.input,
              head.empty() ? "cannot be read, or is empty; --convert reads a POSTFILE or PLOTFILE"
                           : "not a POSTFILE or PLOTFILE in PLOT form, which --convert reads");
    return report.ExitCode();
  }
  return finish(ConvertForeignFile(request_of(options), *reader));
}
