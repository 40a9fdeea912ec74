#include "ingest/ingestrun.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "main/gridding/gridrun.h"
#include "platform/system/atomicfile.h"

namespace fs = std::filesystem;

namespace {

std::string date_text(const PlotDate& d) {
  if (d.year == 0 && d.month == 0) return "";
  char buf[48];
  std::snprintf(buf, sizeof buf, " ending %04d-%02d-%02d hour %02d", d.year, d.month, d.day,
                d.hour);
  return buf;
}

std::string number(double v) {
  std::string s;
  AppendNumber(s, v);
  return s;
}

bool open_input(const std::string& path, std::ifstream& in) {
  errno = 0;
  in.open(path, std::ios::binary);
  int open_errno = errno;
  std::error_code ec;
  if (in.is_open() && !fs::is_directory(path, ec)) return true;
  if (in.is_open()) open_errno = EISDIR;
  std::fprintf(stderr, "%s: cannot open the file: %s\n", path.c_str(),
               std::strerror(open_errno != 0 ? open_errno : ENOENT));
  return false;
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec) && !ec;
}

/// The first pass and the area; false with the outcome when the run cannot go on.
bool prepare(const IngestRequest& request, const ForeignReader& reader, PlotScan& scan,
             GridArea& area, IngestOutcome& outcome) {
  const char* input = request.input.c_str();
  std::ifstream in;
  outcome = IngestOutcome::BadInput;
  if (!open_input(request.input, in)) return false;
  PlotError error;
  std::string usage;
  switch (ScanPlotFile(in, {request.average, request.group}, MAXOBS, scan, error, usage)) {
    case ScanOutcome::Ok:
      break;
    case ScanOutcome::BadInput:
      std::fprintf(stderr, "%s:%ld: %s\n", input, error.line, error.message.c_str());
      return false;
    case ScanOutcome::Usage:
      std::fprintf(stderr, "isolyn: %s (a %s): %s\n", input, reader.name, usage.c_str());
      outcome = IngestOutcome::Usage;
      return false;
  }
  if (request.area_given) {
    area = request.area;
  } else {
    area = DefaultArea(scan);
    std::fprintf(stderr,
                 "isolyn: area x %s..%s, y %s..%s: the receptors' extent (--area "
                 "XMIN,XMAX,YMIN,YMAX chooses another)\n",
                 number(area.xmin).c_str(), number(area.xmax).c_str(),
                 number(area.ymin).c_str(), number(area.ymax).c_str());
  }
  return true;
}

fs::path output_path(const IngestRequest& request, const char* extension) {
  if (!request.output.empty()) return request.output;
  fs::path out = request.input;
  out.replace_extension(extension);
  return out;
}

bool refuse_same(const IngestRequest& request, const fs::path& output) {
  if (!same_file(request.input, output)) return false;
  std::fprintf(stderr, "isolyn: the output %s would replace the input file\n",
               output.string().c_str());
  return true;
}

}  // namespace

std::string ReadFileHead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(IDENTIFY_BYTES, '\0');
  if (!in.is_open()) return {};
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head;
}

IngestOutcome GridForeignFile(const IngestRequest& request, const ForeignReader& reader) {
  fs::path output = output_path(request, ".GRD");
  if (refuse_same(request, output)) return IngestOutcome::Usage;
  PlotScan scan;
  GridArea area;
  IngestOutcome outcome;
  if (!prepare(request, reader, scan, area, outcome)) return outcome;

  std::ifstream in;
  if (!open_input(request.input, in)) return IngestOutcome::BadInput;
  GridFileWriter writer;
  std::string error;
  if (!writer.Create(output, error)) {
    std::fprintf(stderr, "isolyn: %s\n", error.c_str());
    return IngestOutcome::BadInput;
  }
  ReceptorTextBuf text(in, scan, area);
  std::istream receptors(&text);
  GridRunResult result = RunGridding(receptors, writer, request.jobs);
  const char* input = request.input.c_str();
  outcome = IngestOutcome::BadInput;
  switch (result.outcome) {
    case GridOutcome::Completed:
      outcome = IngestOutcome::Done;
      break;
    case GridOutcome::BadInput:
      if (text.Failed())
        std::fprintf(stderr, "%s:%ld: %s\n", input, text.Error().line,
                     text.Error().message.c_str());
      else
        std::fprintf(stderr, "%s: the receptor text made from it is refused at its line %ld: %s\n",
                     input, result.input_error.line, result.input_error.message.c_str());
      break;
    case GridOutcome::GriddingError: {
      auto k = static_cast<std::size_t>(result.records);
      const PlotPeriod& p = k < scan.periods.size() ? scan.periods[k] : scan.periods.back();
      std::fprintf(stderr, "%s:%ld: error during gridding of the period%s: %s\n", input, p.line,
                   date_text(p.date).c_str(), result.status.message.c_str());
      break;
    }
    case GridOutcome::WriteError:
      std::fprintf(stderr, "%s: %s\n", output.string().c_str(), result.write_error.c_str());
      break;
  }
  if (!writer.Close(error)) {
    std::fprintf(stderr, "isolyn: %s\n", error.c_str());
    return IngestOutcome::BadInput;
  }
  return outcome;
}

IngestOutcome ConvertForeignFile(const IngestRequest& request, const ForeignReader& reader) {
  fs::path output = output_path(request, ".CHI");
  if (refuse_same(request, output)) return IngestOutcome::Usage;
  PlotScan scan;
  GridArea area;
  IngestOutcome outcome;
  if (!prepare(request, reader, scan, area, outcome)) return outcome;

  std::ifstream in;
  if (!open_input(request.input, in)) return IngestOutcome::BadInput;
  std::string target = output.string(), temp;
  int fd = CreateTempBeside(target, temp);
  if (fd < 0) {
    std::fprintf(stderr, "isolyn: %s: cannot create the file: %s\n", target.c_str(),
                 std::strerror(errno));
    return IngestOutcome::BadInput;
  }
  ::close(fd);
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  ReceptorTextBuf text(in, scan, area);
  char chunk[1 << 15];
  for (;;) {
    std::streamsize got = text.sgetn(chunk, sizeof chunk);
    if (got <= 0) break;
    out.write(chunk, got);
    if (!out) break;
  }
  out.close();
  std::string error;
  if (text.Failed()) {
    std::remove(temp.c_str());
    std::fprintf(stderr, "%s:%ld: %s\n", request.input.c_str(), text.Error().line,
                 text.Error().message.c_str());
    return IngestOutcome::BadInput;
  }
  if (!out) {
    std::remove(temp.c_str());
    std::fprintf(stderr, "isolyn: %s: cannot write the file\n", target.c_str());
    return IngestOutcome::BadInput;
  }
  if (!CommitTemp(temp, target, error)) {
    std::fprintf(stderr, "isolyn: %s\n", error.c_str());
    return IngestOutcome::BadInput;
  }
  return IngestOutcome::Done;
}
