// isolyn --grid FILE.CHI [-o FILE.GRD] [--jobs N]: the gridding run without the text screen.
// The grid file is written under a temporary name beside the output and renamed over it at the
// end, so an existing output stays whole until a complete new one replaces it. A run that
// stops at bad input or at an hour that cannot be gridded keeps the hours before (exit 1); a
// run whose writing fails, that runs out of memory or is killed leaves the old file as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <system_error>

#include "main/batch/batch.h"
#include "main/batch/foreign.h"
#include "main/batch/progress.h"
#include "main/cli/exitcodes.h"
#include "main/gridding/gridrun.h"
#include "platform/system/atomicfile.h"

namespace fs = std::filesystem;

namespace {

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

/// The note on receptors that barnes leaves out; empty when there are none.
std::string unused_note(const GridRunResult& r) {
  const UnusedReceptors& u = r.unused;
  if (u.most == 0) return {};
  const char* area = "(the area is xmin <= x < xmax, ymin <= y < ymax)";
  std::string text;
  if (u.fewest == u.most) {
    text = std::to_string(u.most) + " of " + std::to_string(u.receptors) +
           " receptors lie on the upper edge or outside the area and were not used ";
  } else {
    text = "up to " + std::to_string(u.most) + " of " + std::to_string(u.receptors) +
           " receptors an hour lie on the upper edge or outside the area and were not used, in " +
           std::to_string(u.hours) + " of " + std::to_string(r.records) + " hours ";
  }
  return text + area;
}

/// Where the grid file goes: the output, or the file an existing link names. Refuses an
/// existing output that is not a regular file (a FIFO would block, a device be replaced).
bool resolve_output(const fs::path& output, fs::path& target, mode_t& mode) {
  struct stat st {};
  target = output;
  mode = 0;
  if (::stat(output.c_str(), &st) != 0) return true;
  if (!S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "isolyn: the output %s exists and is not a regular file\n",
                 output.c_str());
    return false;
  }
  mode = st.st_mode & 07777;
  std::error_code ec;
  if (fs::is_symlink(output, ec)) target = fs::canonical(output, ec);
  if (ec) target = output;
  return true;
}

/// False for an input that exists but is not a regular file of its own (a pipe, a device, or
/// a name in /dev or /proc such as /dev/stdin), beside which no grid file can be made.
bool names_a_regular_file(const fs::path& input) {
  struct stat st {};
  if (::stat(input.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return true;  // reported later
  std::error_code ec;
  std::string folder = fs::absolute(input, ec).parent_path().lexically_normal().string();
  bool system = folder == "/dev" || folder.starts_with("/dev/") || folder == "/proc" ||
                folder.starts_with("/proc/");
  return S_ISREG(st.st_mode) && !system;
}

/// The input is checked before anything is made: it must open and not be a directory.
bool check_input(const fs::path& input) {
  errno = 0;
  std::ifstream in(input, std::ios::binary);
  int open_errno = errno;
  std::error_code ec;
  if (in.is_open() && !fs::is_directory(input, ec)) return true;
  if (in.is_open()) open_errno = EISDIR;
  std::fprintf(stderr, "%s: cannot open the receptor file: %s\n", input.string().c_str(),
               std::strerror(open_errno != 0 ? open_errno : ENOENT));
  return false;
}

/// A message about the temporary file, told of the output instead.
std::string of_output(std::string message, const std::string& temp, const fs::path& output) {
  for (std::size_t at = message.find(temp); at != std::string::npos; at = message.find(temp))
    message.replace(at, temp.size(), output.string());
  return message;
}

/// The run into the temporary file temp; false when the temporary file must not be kept.
bool grid_into(const std::string& temp, const Options& options, const fs::path& output,
               int& code) {
  GridFileWriter writer;
  std::string error;
  if (!writer.Create(temp, error)) {
    std::fprintf(stderr, "isolyn: %s\n", of_output(error, temp, output).c_str());
    code = EXIT_BAD_INPUT;
    return false;
  }
  ProgressLine progress("hours", "gridded");
  GridRunEvents events;
  events.on_record = [&](long records) { progress.Update(records); };
  GridRunResult result = RunGriddingFile(options.input, writer, options.jobs, events);
  progress.Finish(result.records);
  result.write_error = of_output(result.write_error, temp, output);
  bool closed = writer.Close(error) || result.outcome == GridOutcome::WriteError;
  code = report_result(options.input, output.string(), result);
  if (!closed) {
    std::fprintf(stderr, "%s: %s\n", output.c_str(), of_output(error, temp, output).c_str());
    code = EXIT_BAD_INPUT;
  }
  if (!closed || result.outcome == GridOutcome::WriteError) return false;
  std::string note = unused_note(result);
  if (!note.empty()) std::fprintf(stderr, "isolyn: %s\n", note.c_str());
  return true;
}

}  // namespace

int RunBatchGrid(const Options& options) {
  int foreign_code = 0;
  if (GridIfForeign(options, foreign_code)) return foreign_code;
  RemoveTempFilesOnSignals();
  fs::path input = options.input;
  if (options.output.empty() && !names_a_regular_file(input)) {
    std::fprintf(stderr,
                 "isolyn: %s is not a regular file: give the grid file's name with -o\n"
                 "Try 'isolyn --help'.\n",
                 input.c_str());
    return EXIT_USAGE;
  }
  fs::path output = options.output.empty() ? default_output(input) : fs::path(options.output);
  if (same_file(input, output)) {
    std::fprintf(stderr, "isolyn: the output %s would replace the input file\n",
                 output.string().c_str());
    return EXIT_USAGE;
  }
  fs::path target;
  mode_t mode = 0;
  if (!resolve_output(output, target, mode)) return EXIT_USAGE;
  if (!check_input(input)) return EXIT_BAD_INPUT;
  std::string temp;
  int fd = CreateTempBeside(target.string(), temp);
  if (fd < 0) {
    std::fprintf(stderr, "isolyn: cannot create %s: %s\n", output.c_str(), std::strerror(errno));
    return EXIT_BAD_INPUT;
  }
  if (mode != 0) ::fchmod(fd, mode);  // the new file keeps the old one's permissions
  ::close(fd);
  int code = EXIT_BAD_INPUT;
  bool keep = false;
  try {
    keep = grid_into(temp, options, output, code);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "isolyn: out of memory while gridding; %s is left as it was\n",
                 output.c_str());
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "isolyn: %s; %s is left as it was\n", e.what(), output.c_str());
  }
  if (!keep) {
    DiscardTemp(temp);
    return EXIT_BAD_INPUT;
  }
  std::string error;
  if (!CommitTemp(temp, target.string(), error)) {
    std::fprintf(stderr, "isolyn: %s\n", error.c_str());
    return EXIT_BAD_INPUT;
  }
  return code;
}
