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
#include "main/gridding/gridrun.h"
#include "main/cli/exitcodes.h"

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

int report_result(const std::string& input, const std::string& output,
                  const GridRunResult& result) {
  switch (result.outcome) {
    case GridOutcome::Completed:
      return EXIT_MENU_ESC;
    case GridOutcome::BadInput:
      std::fprintf(stderr, "%s:%ld: %s\n", input.c_str(), result.input_error.line,
                   result.input_error.message.c_str());
      break;
    case GridOutcome::GriddingError:
      std::fprintf(stderr, "%s:%ld: error during gridding of this hour: %s\n", input.c_str(),
                   result.failed_line, result.status.message.c_str());
      break;
    case GridOutcome::WriteError:
      std::fprintf(stderr, "%s: %s\n", output.c_str(), result.write_error.c_str());
      break;
  }
  return EXIT_BAD_INPUT;
}

}  // namespace

int RunBatchGrid(const Options& options) {
  fs::path input = options.input;
  fs::path output = options.output.empty() ? default_output(input) : fs::path(options.output);
  if (same_file(input, output)) {
    std::fprintf(stderr, "isolyn: the output %s would replace the input file\n",
                 output.string().c_str());
    return EXIT_USAGE;
  }
  errno = 0;
  std::ifstream in(input, std::ios::binary);
  int open_errno = errno;
  std::error_code ec;
  if (!in.is_open() || fs::is_directory(input, ec)) {
    if (in.is_open()) open_errno = EISDIR;
    std::fprintf(stderr, "%s: cannot open the receptor file: %s\n", input.string().c_str(),
                 std::strerror(open_errno != 0 ? open_errno : ENOENT));
    return EXIT_BAD_INPUT;
  }
  GridFileWriter writer;
  std::string error;
  if (!writer.Create(output, error)) {
    std::fprintf(stderr, "isolyn: %s\n", error.c_str());
    return EXIT_BAD_INPUT;
  }
  ProgressLine progress;
  GridRunEvents events;
  events.on_record = [&](long records) { progress.Update(records); };
  GridRunResult result = RunGridding(in, writer, options.jobs, events);
  progress.Update(result.records, true);
  int code = report_result(input.string(), output.string(), result);
  if (!writer.Close(error)) {
    std::fprintf(stderr, "isolyn: %s\n", error.c_str());
    return EXIT_BAD_INPUT;
  }
  return code;
}
