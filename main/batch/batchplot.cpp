// isolyn --plot FILE.GRD: the contour page of every record written as a PNG or SVG file, as
// the display command draws it, pages drawn in parallel. Each worker has its own graphics
// device and plotting-module state (which is per thread).
#include "main/cli/options.h"
//
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "main/batch/batch.h"
#include "main/pages/page.h"
#include "main/formats/gridfile.h"
#include "main/pages/pagename.h"
#include "main/cli/exitcodes.h"
#include "main/cli/report.h"
#include "main/batch/hourfilter.h"
#include "platform/graphics/png.h"
#include "platform/graphics/recordinggraphics.h"
#include "platform/graphics/svg.h"
#include "plotlib/contour.h"
#include "plotlib/plotlib.h"
#include "plotlib/terrainfile.h"

namespace {

constexpr int PROGRESS_MS = 200;

/// Everything the workers share; read only while they run, except the counters.
struct PlotJob {
  std::vector<HourGridRecord> records;
  std::vector<std::string> names;
  std::vector<long> numbers;  // of the records in the file, from 1
  std::filesystem::path outdir;
  bool svg = false;
  Adapter adapter = Adapter::Vga;
  double lower = 0.0, upper = 10.0, step = -1.0;
  std::string plotname;
  AreaBounds terrain;
  std::filesystem::path terrain_dir;
  std::string hillfile;
  std::string input;  // as given, for messages

  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::atomic<int> running{0};
  std::mutex report_lock;
  std::vector<std::string> failures;  // one line per page that was not written
};

/// Raised by the plotting module's end of the program inside a worker.
struct PageEnded {
  int code;
};

void Fail(PlotJob& job, std::size_t index, const std::string& why) {
  std::lock_guard<std::mutex> hold(job.report_lock);
  job.failures.push_back(job.input + ": record " + std::to_string(job.numbers[index]) + " (" +
                         job.names[index] + "): " + why);
}

bool WritePage(PlotJob& job, const std::string& path, RecordingGraphics& rec, MemoryGraphics& gfx,
               std::string& error) {
  if (!job.svg) return WritePng(gfx.Page(), path, error);
  return WriteTextFile(PageSvg(rec.Calls(), gfx.Page()), path, error);
}

void DrawOne(PlotJob& job, std::size_t index, RecordingGraphics& rec, MemoryGraphics& gfx,
             std::string& lines) {
  const HourGridRecord& r = job.records[index];
  AreaBounds w = PlotWindowOf(job.terrain, r);
  rec.Clear();
  lines.clear();
  PageOutcome outcome = PageOutcome::Drawn;
  try {
    outcome =
        drawpage(r.grid, r.xmin, r.ymin, r.xmax, r.ymax, w.xmin, w.ymin, w.xmax, w.ymax, job.lower,
                 job.upper, job.step, MakePageTitle(job.plotname, r), job.hillfile);
  } catch (const PageEnded&) {
    outcome = PageOutcome::MappingError;
  }
  if (outcome != PageOutcome::Drawn) {
    Fail(job, index, lines);
    return;
  }
  std::string error;
  std::string path = (job.outdir / (job.names[index] + (job.svg ? ".svg" : ".png"))).string();
  if (!WritePage(job, path, rec, gfx, error)) Fail(job, index, error);
  gfx.CloseGraph();
}

void Work(PlotJob& job);

void Worker(PlotJob& job) {
  Work(job);
  --job.running;
}

void Work(PlotJob& job) {
  ResetPlotState();
  MemoryGraphics gfx(job.adapter);
  RecordingGraphics rec(gfx);
  std::string lines;
  PlotHost host;
  host.graphics = job.svg ? static_cast<Graphics*>(&rec) : &gfx;
  host.write_line = [&lines](std::string_view t) {
    if (!t.empty()) lines += (lines.empty() ? "" : ": ") + std::string(t);
  };
  host.wait_for_enter = [] {};
  host.end_program = [](int code) { throw PageEnded{code}; };
  host.terrain_dir = job.terrain_dir;
  try {
    plotinit(host);
  } catch (const PageEnded&) {
    Fail(job, 0, "graphics start-up failed: " + lines);
    job.next = job.records.size();
    return;
  }
  for (;;) {
    std::size_t i = job.next++;
    if (i >= job.records.size()) break;
    DrawOne(job, i, rec, gfx, lines);
    ++job.done;
  }
}

bool ReadRecords(Reporter& report, const std::string& input,
                 std::vector<HourGridRecord>& records, std::string& trouble) {
  GridFileReader reader;
  std::string error;
  if (!reader.Open(input, error)) {
    report.Fault(error);
    return false;
  }
  HourGridRecord r;
  while (reader.Next(r)) records.push_back(r);
  if (reader.ReadError())
    trouble =
        input + ": a read error ended the file after record " + std::to_string(records.size());
  else if (reader.PartialRecord() > 0)
    trouble = input + ": the last record is incomplete (" + std::to_string(reader.PartialRecord()) +
              " of " + std::to_string(GRID_RECORD_SIZE) + " bytes) and was not drawn";
  reader.Close();
  return true;
}

bool ReadHill(Reporter& report, const std::string& hill, PlotJob& job) {
  std::string bytes, error;
  if (!readfilebytes(hill, bytes, error)) {
    report.Fault(error);
    return false;
  }
  TerrainFile file;
  TerrainError defect;
  if (!readterrainfile(bytes, file, defect)) {
    report.Fault(formatterrainerror(hill, defect));
    return false;
  }
  std::filesystem::path path(hill);
  job.terrain_dir = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  job.hillfile = path.filename().string();
  job.plotname = BoundedText<16>(file.header.plotname).str();
  const TerrainHeader& h = file.header;
  job.terrain = AreaBounds{h.xmin, h.xmax, h.ymin, h.ymax};
  return true;
}

void ShowProgress(const PlotJob& job, bool final) {
  std::fprintf(stderr, "\rpages: %zu of %zu%s", job.done.load(), job.records.size(),
               final ? "\n" : "");
  std::fflush(stderr);
}

void RunWorkers(PlotJob& job, int jobs) {
  std::vector<std::thread> workers;
  job.running = jobs;
  for (int i = 0; i < jobs; ++i) workers.emplace_back(Worker, std::ref(job));
  if (isatty(STDERR_FILENO)) {
    while (job.running > 0) {
      ShowProgress(job, false);
      std::this_thread::sleep_for(std::chrono::milliseconds(PROGRESS_MS));
    }
  }
  for (std::thread& t : workers) t.join();
  if (isatty(STDERR_FILENO)) ShowProgress(job, true);
}

int WorkerCount(const Options& options, std::size_t pages) {
  int jobs = options.jobs > 0 ? options.jobs
                              : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return static_cast<int>(std::clamp<std::size_t>(pages, 1, static_cast<std::size_t>(jobs)));
}

/// The settings of the job from the options; false (reported) when the job cannot run.
bool Configure(Reporter& report, const Options& options, PlotJob& job) {
  if (!ParseAdapter(options.adapter, job.adapter) || job.adapter == Adapter::None) {
    report.Usage("--plot needs a graphics adapter (vga, ega, cga, cga320, herc)");
    return false;
  }
  if (!options.levels.empty()) {
    if (std::string fault = LevelsFault(options.levels); !fault.empty()) {
      report.Usage(fault);
      return false;
    }
    ParseLevels(options.levels, job.lower, job.upper, job.step);
  }
  job.svg = options.format == "svg";
  job.input = options.input;
  job.outdir =
      options.output.empty() ? std::filesystem::path(".") : std::filesystem::path(options.output);
  job.plotname =
      BoundedText<12>(GridBaseName(std::filesystem::path(options.input).filename().string())).str();
  if (!options.hill.empty() && !ReadHill(report, options.hill, job)) return false;
  std::error_code ec;
  std::filesystem::create_directories(job.outdir, ec);
  if (ec) {
    report.Fault("cannot make the directory " + job.outdir.string() + ": " + ec.message());
    return false;
  }
  return true;
}

}  // namespace

int RunBatchPlot(const Options& options) {
  Reporter report;
  PlotJob job;
  if (!Configure(report, options, job)) return report.ExitCode();
  std::string trouble;
  if (!ReadRecords(report, options.input, job.records, trouble)) return report.ExitCode();
  PageNamer namer(GridBaseName(std::filesystem::path(options.input).filename().string()));
  for (const HourGridRecord& r : job.records) job.names.push_back(namer.Next(r));
  if (!SelectHours(report, options, job.records, job.names, job.numbers))
    return report.ExitCode();
  if (job.records.empty() && trouble.empty()) trouble = options.input + ": no hourly data";
  if (!job.records.empty()) RunWorkers(job, WorkerCount(options, job.records.size()));
  for (const std::string& f : job.failures) report.Fault(f);
  if (!trouble.empty()) report.Fault(trouble);
  return report.ExitCode();
}
