// The figure run: reading the grid file (and the hill and receptors), the levels, the workers,
// and the three ways out (files, book, animation).
#include "figure/figurebatch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

#include "figure/animation.h"
#include "main/formats/gridfile.h"
#include "main/formats/receptorfile.h"
#include "main/pages/pagename.h"

namespace {

using HourKey = std::tuple<int, int, int, int>;

HourKey KeyOf(int y, int m, int d, int h) {
  return {y, m, d, h};
}

struct Run {
  const FigureJob& job;
  std::vector<HourGridRecord> records;  // the chosen ones, in order
  std::vector<std::string> names;
  TerrainFile hill;
  bool have_hill = false;
  // The places of each chosen hour; hours with the same places share one list.
  std::map<HourKey, std::shared_ptr<const std::vector<ReceptorPlace>>> receptors;
  FigureSettings settings;
  std::vector<double> shared_levels;  // the animation's levels
  std::string shared_why;
  std::mutex lock;
  std::vector<std::string> failures;
};

void Fail(Run& run, const std::string& what) {
  std::lock_guard<std::mutex> hold(run.lock);
  run.failures.push_back(what);
}

bool ReadGrid(Run& run) {
  if (!run.job.records.empty()) {
    run.records = run.job.records;
    run.names = run.job.names;
    return run.names.size() == run.records.size();
  }
  GridFileReader reader;
  std::string error;
  if (!reader.Open(run.job.input, error)) {
    std::fprintf(stderr, "isolyn: %s\n", error.c_str());
    return false;
  }
  std::vector<HourGridRecord> all;
  HourGridRecord r;
  while (reader.Next(r)) all.push_back(r);
  if (reader.ReadError())
    Fail(run, run.job.input + ": a read error ended the file after record " +
                  std::to_string(all.size()));
  else if (reader.PartialRecord() > 0)
    Fail(run, run.job.input + ": the last record is incomplete and was not drawn");
  PageNamer namer(GridBaseName(std::filesystem::path(run.job.input).filename().string()));
  std::vector<std::string> names;
  for (const HourGridRecord& rec : all) names.push_back(namer.Next(rec));
  if (run.job.chosen.empty()) {
    run.records = std::move(all);
    run.names = std::move(names);
  } else {
    for (std::size_t i : run.job.chosen) {
      if (i >= all.size()) continue;
      run.records.push_back(all[i]);
      run.names.push_back(names[i]);
    }
  }
  if (run.records.empty()) {
    std::fprintf(stderr, "isolyn: %s: no hourly data to draw\n", run.job.input.c_str());
    return false;
  }
  return true;
}

bool ReadHill(Run& run) {
  std::string bytes, error;
  TerrainError defect;
  if (!readfilebytes(run.job.hill, bytes, error)) {
    std::fprintf(stderr, "isolyn: %s\n", error.c_str());
    return false;
  }
  if (!readterrainfile(bytes, run.hill, defect)) {
    std::fprintf(stderr, "isolyn: %s\n", formatterrainerror(run.job.hill, defect).c_str());
    return false;
  }
  run.have_hill = true;
  return true;
}

/// The receptor places of the chosen hours.
bool ReadReceptors(Run& run) {
  std::ifstream in(run.job.receptors, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "isolyn: cannot open %s\n", run.job.receptors.c_str());
    return false;
  }
  std::map<HourKey, bool> wanted;
  for (const HourGridRecord& r : run.records) wanted[KeyOf(r.year, r.month, r.day, r.hour)] = true;
  ReceptorReader reader(in);
  ReceptorFileHead head;
  HourHeader hour;
  auto obs = std::make_unique<std::array<ObsArray, 3>>();  // too large for a stack
  ObsArray &x = (*obs)[0], &y = (*obs)[1], &z = (*obs)[2];
  std::shared_ptr<const std::vector<ReceptorPlace>> last;
  bool ok = reader.ReadHead(head);
  while (ok && reader.ReadHourHeader(hour) && hour.flag != END_OF_DATA) {
    if (!reader.ReadReceptors(head.n, x, y, z)) break;
    const HourKey key = KeyOf(hour.year, hour.month, hour.day, hour.hour);
    if (!wanted.count(key) || run.receptors.count(key)) continue;
    std::vector<ReceptorPlace> places;
    for (int i = 0; i < head.n; ++i)
      places.push_back(
          ReceptorPlace{x[static_cast<std::size_t>(i)], y[static_cast<std::size_t>(i)]});
    if (!last || places != *last)
      last = std::make_shared<const std::vector<ReceptorPlace>>(std::move(places));
    run.receptors[key] = last;
  }
  if (reader.Failed()) {
    std::fprintf(stderr, "isolyn: %s:%ld: %s\n", run.job.receptors.c_str(), reader.Error().line,
                 reader.Error().message.c_str());
    return false;
  }
  return true;
}

bool FiniteGrid(const Grid& grid) {
  for (const auto& column : grid)
    for (double v : column)
      if (!std::isfinite(v)) return false;
  return true;
}

/// False (with the failure noted) for a record whose area is not a finite rectangle.
bool Drawable(Run& run, std::size_t i) {
  const HourGridRecord& r = run.records[i];
  if (std::isfinite(r.xmin) && std::isfinite(r.xmax) && std::isfinite(r.ymin) &&
      std::isfinite(r.ymax) && std::isfinite(r.xmax - r.xmin) && std::isfinite(r.ymax - r.ymin))
    return true;
  Fail(run, run.job.input + ": " + run.names[i] + ": the grid's bounds are not finite numbers");
  return false;
}

Figure FigureOf(const Run& run, std::size_t i) {
  const HourGridRecord& r = run.records[i];
  std::vector<double> levels = run.shared_levels;
  std::string why = run.shared_why;
  if (!FiniteGrid(r.grid)) {
    levels.clear();
    why = "the grid holds values that are not numbers";
  } else if (run.job.animate.empty()) {
    ValueRange range;
    range.add(r.grid);
    why.clear();
    levels = ChooseLevels(run.job.levels, range, why);
  }
  static const std::vector<ReceptorPlace> NONE;
  auto found = run.receptors.find(KeyOf(r.year, r.month, r.day, r.hour));
  return BuildFigure(r, run.settings, levels, why,
                     found == run.receptors.end() ? NONE : *found->second);
}

const char* Extension(FigureFormat f) {
  return f == FigureFormat::Png ? ".png" : f == FigureFormat::Svg ? ".svg" : ".pdf";
}

int Workers(const FigureJob& job, std::size_t n) {
  int jobs =
      job.jobs > 0 ? job.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return static_cast<int>(std::clamp<std::size_t>(n, 1, static_cast<std::size_t>(jobs)));
}

/// Calls work(i) for i in 0..n-1 on the job's workers.
template <typename Work>
void Parallel(const FigureJob& job, std::size_t n, Work work) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < Workers(job, n); ++t)
    threads.emplace_back([&] {
      for (std::size_t i = next++; i < n; i = next++) work(i);
    });
  for (std::thread& t : threads) t.join();
}

void WriteFiles(Run& run) {
  Parallel(run.job, run.records.size(), [&run](std::size_t i) {
    if (!Drawable(run, i)) return;
    const Figure f = FigureOf(run, i);
    const std::string path =
        (std::filesystem::path(run.job.outdir) / (run.names[i] + Extension(run.job.format)))
            .string();
    std::string error;
    if (!WriteFigure(f, run.job.format, run.job.dpi, path, error)) Fail(run, error);
  });
}

/// Blocks of hours built in parallel and handed on in order.
template <typename Take>
void InOrder(Run& run, Take take) {
  const std::size_t block = static_cast<std::size_t>(Workers(run.job, run.records.size())) * 4;
  for (std::size_t start = 0; start < run.records.size(); start += block) {
    const std::size_t n = std::min(block, run.records.size() - start);
    std::vector<std::optional<Figure>> figures(n);
    Parallel(run.job, n, [&](std::size_t i) {
      if (Drawable(run, start + i)) figures[i] = FigureOf(run, start + i);
    });
    for (const auto& f : figures)
      if (f) take(*f);
  }
}

void WriteBook(Run& run) {
  PdfBook book;
  std::string error;
  if (!book.Open(run.job.pdf_book, run.settings.width, run.settings.height, run.job.dpi, error)) {
    Fail(run, error);
    return;
  }
  InOrder(run, [&book](const Figure& f) { book.Add(f); });
  if (!book.Close(error)) Fail(run, error);
}

/// The levels of every frame of an animation: taken over all the chosen hours.
void ShareLevels(Run& run) {
  ValueRange range;
  for (const HourGridRecord& r : run.records)
    if (FiniteGrid(r.grid)) range.add(r.grid);
  run.shared_levels = ChooseLevels(run.job.levels, range, run.shared_why);
}

void WriteAnimation(Run& run) {
  const Figure first = FigureOf(run, 0);
  const std::vector<std::uint32_t> palette = FigurePalette({&first});
  GifWriter gif;
  std::string error;
  const int w = static_cast<int>(run.settings.width), h = static_cast<int>(run.settings.height);
  if (!gif.Open(run.job.animate, w, h, palette, run.job.fps, error)) {
    Fail(run, error);
    return;
  }
  const std::size_t block = static_cast<std::size_t>(Workers(run.job, run.records.size())) * 2;
  bool ok = true;
  for (std::size_t start = 0; ok && start < run.records.size(); start += block) {
    const std::size_t n = std::min(block, run.records.size() - start);
    std::vector<std::vector<std::uint8_t>> frames(n);
    Parallel(run.job, n, [&](std::size_t i) {
      int fw = 0, fh = 0;
      if (Drawable(run, start + i))
        frames[i] = IndexFrame(RenderImage(FigureOf(run, start + i), fw, fh), palette);
    });
    for (std::size_t i = 0; ok && i < n; ++i)
      if (!frames[i].empty()) ok = gif.Add(frames[i], error);
  }
  if (!ok || !gif.Close(error)) Fail(run, error);
}

}  // namespace

int RunFigures(const FigureJob& job) {
  Run run{job, {}, {}, {}, false, {}, {}, {}, {}, {}, {}};
  if (!ReadGrid(run)) return 1;
  if (!job.hill.empty() && !ReadHill(run)) return 1;
  if (!job.receptors.empty() && !ReadReceptors(run)) return 1;
  FigureSettings& s = run.settings;
  s.width = job.width;
  s.height = job.height;
  if (!job.animate.empty() && !job.size_given) {
    s.width = 800;
    s.height = 600;
  }
  s.fill = job.fill;
  s.units = job.units;
  s.title = job.title;
  s.grid_name = GridBaseName(std::filesystem::path(job.input).filename().string());
  s.hill = run.have_hill ? &run.hill : nullptr;
  s.limit = job.levels.limit;
  if (!job.animate.empty()) ShareLevels(run);
  std::error_code ec;
  if (job.pdf_book.empty() && job.animate.empty()) {
    std::filesystem::create_directories(job.outdir, ec);
    if (ec) {
      std::fprintf(stderr, "isolyn: cannot make the directory %s: %s\n", job.outdir.c_str(),
                   ec.message().c_str());
      return 1;
    }
    WriteFiles(run);
  } else if (!job.pdf_book.empty()) {
    WriteBook(run);
  }
  if (!job.animate.empty()) WriteAnimation(run);
  for (const std::string& f : run.failures) std::fprintf(stderr, "isolyn: %s\n", f.c_str());
  return run.failures.empty() ? 0 : 1;
}
