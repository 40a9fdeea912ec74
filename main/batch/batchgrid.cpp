// isolyn --grid FILE.CHI [-o FILE.GRD] [--jobs N]: the gridding run without the text screen.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "main/batch/batch.h"
#include "main/batch/foreign.h"
#include "main/gridding/gridrun.h"
#include "main/cli/exitcodes.h"
#include "main/cli/report.h"

namespace fs = std::filesystem;

namespace {

/// Hours done and hours per second on standard error, at most ten times a second.
class ProgressLine {
 public:
  ProgressLine() : shown_(isatty(STDERR_FILENO) == 1), start_(Clock::now()), last_(start_) {}

  void Update(long records, bool final = false) {
    if (!shown_) return;
    auto now = Clock::now();
    if (!final && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    double seconds = std::chrono::duration<double>(now - start_).count();
    double rate = seconds > 0 ? static_cast<double>(records) / seconds : 0.0;
    std::fprintf(stderr, "\r%ld hours gridded, %.0f hours/s", records, rate);
    if (final) std::fputc('\n', stderr);
    std::fflush(stderr);
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool shown_;
  Clock::time_point start_, last_;
};

fs::path default_output(const fs::path& input) {
  fs::path out = input;
  out.replace_extension(".GRD");
  return out;
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec) && !ec;
}

void report_result(Reporter& report, const std::string& input, const std::string& output,
                   const GridRunResult& result) {
  switch (result.outcome) {
    case GridOutcome::Completed:
      break;
    case GridOutcome::BadInput:
      report.At(input + ":" + std::to_string(result.input_error.line), result.input_error.message);
      break;
    case GridOutcome::GriddingError:
      report.At(input + ":" + std::to_string(result.failed_line),
                "error during gridding of this hour: " + std::string(result.status.message.view()));
      break;
    case GridOutcome::WriteError:
      report.At(output, result.write_error);
      break;
  }
}

}  // namespace

int RunBatchGrid(const Options& options) {
  int foreign_code = 0;
  if (GridIfForeign(options, foreign_code)) return foreign_code;
  Reporter report;
  fs::path input = options.input;
  fs::path output = options.output.empty() ? default_output(input) : fs::path(options.output);
  if (same_file(input, output)) {
    report.Usage("the output " + output.string() + " would replace the input file");
    return report.ExitCode();
  }
  errno = 0;
  std::ifstream in(input, std::ios::binary);
  int open_errno = errno;
  std::error_code ec;
  if (!in.is_open() || fs::is_directory(input, ec)) {
    if (in.is_open()) open_errno = EISDIR;
    report.At(input.string(), std::string("cannot open the receptor file: ") +
                                  std::strerror(open_errno != 0 ? open_errno : ENOENT));
    return report.ExitCode();
  }
  GridFileWriter writer;
  std::string error;
  if (!writer.Create(output, error)) {
    report.Fault(error);
    return report.ExitCode();
  }
  ProgressLine progress;
  GridRunEvents events;
  events.on_record = [&](long records) { progress.Update(records); };
  GridRunResult result = RunGridding(in, writer, options.jobs, events);
  progress.Update(result.records, true);
  report_result(report, input.string(), output.string(), result);
  if (!writer.Close(error)) report.Fault(error);
  return report.ExitCode();
}
