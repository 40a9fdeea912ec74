// isolyn --export: reads every record of a grid file, checks it, and writes the chosen format.
// Nothing is written until the whole grid file has been read and found sound.
#include "main/batch/batch.h"
#include "main/batch/export.h"

#include "platform/system/atomicfile.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "main/pages/pagename.h"
#include "main/batch/hourfilter.h"
#include "main/cli/exitcodes.h"
#include "main/cli/report.h"

namespace fs = std::filesystem;

namespace {

struct ExportJob {
  fs::path input;
  fs::path out_dir;
  std::string format;
  std::string base;
  LevelRequest levels;
};

struct Written {
  int files = 0;
  std::string first, last;
  void Add(const fs::path& p) {
    ++files;
    (first.empty() ? first : last) = p.string();
  }
};

std::string Where(const fs::path& file, std::size_t record_index) {
  return file.string() + ": record " + std::to_string(record_index + 1) + " (byte offset " +
         std::to_string(record_index * GRID_RECORD_SIZE) + ")";
}

bool PrepareJob(const Options& o, ExportJob& job, std::string& error) {
  if (!o.levels.empty() && o.format != "geojson") {
    error = "--levels goes with --format geojson only";
    return false;
  }
  LevelRequest& l = job.levels;
  if (!o.levels.empty()) {
    error = LevelsFault(o.levels);
    if (!error.empty()) return false;
    ParseLevels(o.levels, l.lower, l.upper, l.step);
  }
  job.input = o.input;
  job.out_dir = o.output.empty() ? fs::path(".") : fs::path(o.output);
  job.format = o.format;
  job.base = GridBaseName(job.input.filename().string());
  if (job.base.empty()) job.base = "grid";
  return true;
}

bool ReadRecords(const fs::path& path, std::vector<HourGridRecord>& records,
                 std::string& error) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    error = path.string() + ": is a directory, not a grid file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path.string() + ": cannot open: " + std::strerror(errno);
    return false;
  }
  GridRecordReader reader(in);
  HourGridRecord record;
  while (reader.Next(record)) records.push_back(record);
  if (reader.PartialRecord() != 0) {
    error = Where(path, records.size()) + ": the file ends after " +
            std::to_string(reader.PartialRecord()) + " of the record's " +
            std::to_string(GRID_RECORD_SIZE) + " bytes; it is not a whole grid file";
    return false;
  }
  if (reader.ReadError()) {
    error = Where(path, records.size()) + ": read error";
    return false;
  }
  if (records.empty()) {
    error = path.string() + ": holds no hourly records; nothing to export";
    return false;
  }
  return true;
}

// A grid file is not self-describing, so a file of the wrong kind shows itself only through
// values that no gridding run writes.
bool CheckRecord(const fs::path& path, std::size_t index, const HourGridRecord& r,
                 std::string& error) {
  // The node positions are formed as xmin + (xmax - xmin) (q - 1) / 19, which must stay finite.
  for (double span : {(r.xmax - r.xmin) * 19.0, (r.ymax - r.ymin) * 19.0}) {
    if (!std::isfinite(span)) {
      error = Where(path, index) + ": the grid's bounds are not finite or too far apart";
      return false;
    }
  }
  for (std::size_t q = 0; q < NGRID; ++q) {
    for (std::size_t rr = 0; rr < NGRID; ++rr) {
      if (std::isfinite(r.grid[q][rr])) continue;
      error = Where(path, index) + ": the value of node [" + std::to_string(q + 1) + ", " +
              std::to_string(rr + 1) + "] at byte " +
              std::to_string(index * GRID_RECORD_SIZE + 40 + (q * NGRID + rr) * 8) +
              " is not a finite number";
      return false;
    }
  }
  return true;
}

bool CheckRecords(const ExportJob& job, const std::vector<HourGridRecord>& records,
                  std::string& error) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!CheckRecord(job.input, i, records[i], error)) return false;
    double dx, dy;
    if (job.format == "asc" && !AscCellSize(records[i], dx, dy, error)) {
      error = Where(job.input, i) + ": " + error;
      return false;
    }
  }
  return true;
}

bool MakeOutputDir(const fs::path& dir, std::string& error) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return true;
  if (fs::exists(dir, ec)) {
    error = dir.string() + ": exists and is not a directory";
    return false;
  }
  if (!fs::create_directories(dir, ec)) {
    error = dir.string() + ": cannot create the directory: " + ec.message();
    return false;
  }
  return true;
}

template <typename Writer>
bool WriteFile(const fs::path& path, Written& written, std::string& error, Writer write) {
  AtomicFile file;
  if (!file.Open(path, error)) return false;
  write(file.Stream());
  if (!file.Commit(error)) return false;
  written.Add(path);
  return true;
}

bool ExportCsv(const ExportJob& job, const std::vector<HourGridRecord>& records,
               Written& written, std::string& error) {
  return WriteFile(job.out_dir / (job.base + ".csv"), written, error, [&](std::ostream& out) {
    WriteCsvHeader(out);
    for (const HourGridRecord& r : records) WriteCsvRows(out, r);
  });
}

bool ExportAsc(const ExportJob& job, const std::vector<HourGridRecord>& records,
               Written& written, std::string& error) {
  PageNamer names(job.base);
  for (const HourGridRecord& r : records) {
    fs::path path = job.out_dir / (names.Next(r) + ".asc");
    if (!WriteFile(path, written, error, [&](std::ostream& out) { WriteAscGrid(out, r); }))
      return false;
  }
  return true;
}

// Tells what the contour page would show as an error or a warning for one record.
void NoteLevels(Reporter& report, const ExportJob& job, long number, const ContourLines& c,
                bool& warned) {
  if (c.constant_field) {
    report.Note(Where(job.input, static_cast<std::size_t>(number - 1)) +
                ": constant field detected; no contour lines");
  } else if (c.status.code == STATUS_WARNING && !warned) {
    report.Note(std::string(c.status.message.view()) + "; the first 20 levels are exported");
    warned = true;
  }
}

bool ExportGeoJson(Reporter& report, const ExportJob& job,
                   const std::vector<HourGridRecord>& records, const std::vector<long>& numbers,
                   Written& written, std::string& error) {
  PageNamer names(job.base);
  bool warned = false;
  for (std::size_t i = 0; i < records.size(); ++i) {
    ContourLines contours =
        contourlines(records[i].grid, job.levels.lower, job.levels.upper, job.levels.step);
    NoteLevels(report, job, numbers[i], contours, warned);
    std::string name = names.Next(records[i]);
    if (!WriteFile(job.out_dir / (name + ".geojson"), written, error, [&](std::ostream& out) {
          WriteGeoJson(out, records[i], contours, name);
        }))
      return false;
  }
  return true;
}

bool Export(Reporter& report, const ExportJob& job, const std::vector<HourGridRecord>& records,
            const std::vector<long>& numbers, Written& written, std::string& error) {
  if (job.format == "csv") return ExportCsv(job, records, written, error);
  if (job.format == "asc") return ExportAsc(job, records, written, error);
  return ExportGeoJson(report, job, records, numbers, written, error);
}

void Report(const Written& w) {
  if (w.files == 1) {
    std::printf("wrote %s\n", w.first.c_str());
  } else {
    std::printf("wrote %d files, %s ... %s\n", w.files, w.first.c_str(), w.last.c_str());
  }
}

}  // namespace

// The messages of the steps below name their file and place already (FILE: record N ...).
int RunExport(const Options& options) {
  Reporter report;
  ExportJob job;
  std::string error;
  if (!PrepareJob(options, job, error)) {
    report.Usage(error);
    return report.ExitCode();
  }
  std::vector<HourGridRecord> records;
  std::vector<std::string> no_names;
  std::vector<long> numbers;
  if (!ReadRecords(job.input, records, error) || !CheckRecords(job, records, error)) {
    report.At(error);
    return report.ExitCode();
  }
  if (!SelectHours(report, options, records, no_names, numbers)) return report.ExitCode();
  if (!MakeOutputDir(job.out_dir, error)) {
    report.At(error);
    return report.ExitCode();
  }
  Written written;
  bool ok = Export(report, job, records, numbers, written, error);
  if (written.files > 0) Report(written);
  if (!ok) report.At(error);
  return report.ExitCode();
}

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Open(const fs::path& final_path, std::string& error) {
  final_ = final_path;
  std::string temp;
  int fd = CreateTempBeside(final_.string(), temp);
  if (fd < 0) {
    error = final_.string() + ": cannot create: " + std::strerror(errno);
    return false;
  }
  ::close(fd);
  temp_ = temp;
  open_ = true;
  out_.open(temp_, std::ios::binary | std::ios::trunc);
  if (!out_) {
    error = final_.string() + ": cannot create: " + std::strerror(errno);
    Discard();
    return false;
  }
  return true;
}

bool AtomicFile::Commit(std::string& error) {
  out_.flush();
  out_.close();
  if (!out_) {
    error = final_.string() + ": cannot write: " + std::strerror(errno);
    Discard();
    return false;
  }
  open_ = false;
  return CommitTemp(temp_.string(), final_.string(), error);
}

void AtomicFile::Discard() {
  if (!open_) return;
  if (out_.is_open()) out_.close();
  std::error_code ec;
  fs::remove(temp_, ec);
  open_ = false;
}
