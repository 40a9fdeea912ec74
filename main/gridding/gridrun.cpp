#include "main/gridding/gridrun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <vector>

#include "platform/system/workerpool.h"
#include "plotlib/plotlib.h"

namespace {

// A serial reader hands over 32 hours at once, fewer when they hold more receptors.
constexpr std::size_t BATCH_HOURS = 32;
constexpr std::size_t BATCH_RECEPTORS = 16384;
// The text a worker parses at once (at least a few hours); it reads an eighth more for the
// hour that runs past the chunk's end.
constexpr std::uint64_t CHUNK_BYTES = 1 << 19;
// Batches or chunks on their way at once, and the text of chunks being parsed at once.
constexpr int MAX_WINDOW = 32;
constexpr std::uint64_t CHUNK_TEXT_BUDGET = 32 << 20;
// Lines of a chunk are counted from this number (so that a chunk starting with the end of
// the file names the line before, as the serial reader does) and shifted when it is taken.
constexpr long CHUNK_FIRST_LINE = 2;

/// One gridded hour, waiting for its turn to be written.
struct HourOut {
  HourHeader header;
  long line = 0;
  int n = 0;
  int outside = 0;  // receptors outside the area
  RoutineStatusRecord status;
  RecordBytes bytes;
};

/// How the reading stopped.
struct ReadEnd {
  bool stopped = false;
  bool bad = false;          // bad input rather than the end-of-data header
  bool header_read = false;  // the header of the hour in hand was read whole
  HourHeader header;
  ReceptorError error;
};

bool in_area(const GridArea& a, double x, double y) {
  return x >= a.xmin && x < a.xmax && y >= a.ymin && y < a.ymax;
}

/// The receptors of one hour as the engine hands them on: n places and values.
struct Receptors {
  std::span<const double> x, y, z;
};

Receptors receptors_of(const SourceHour& h) {
  auto n = static_cast<std::size_t>(std::clamp(h.n, 0, MAXOBS));
  return {std::span(h.x).first(n), std::span(h.y).first(n), std::span(h.z).first(n)};
}

void grid_hour(const GridArea& area, const HourHeader& header, long line, int n,
               const Receptors& in, HourOut& out) {
  out.header = header;
  out.line = line;
  out.n = n;
  out.outside = 0;
  if (n > MAXOBS) {
    out.status = {};
    out.status.code = STATUS_ERROR;
    out.status.message = "more receptors in an hour than " + std::to_string(MAXOBS);
    out.status.routine = "gridding";
    return;
  }
  for (std::size_t k = 0; k < in.x.size(); ++k)
    if (!in_area(area, in.x[k], in.y[k])) ++out.outside;
  HourGridRecord record;
  barnes(in.x, in.y, in.z, static_cast<std::int16_t>(n), record.grid, area.xmin, area.ymin,
         area.xmax, area.ymax, GRID_RESOLUTION);
  out.status = RoutineStatus();
  if (out.status.code != STATUS_NORMAL) return;
  record.year = header.year;
  record.month = header.month;
  record.day = header.day;
  record.hour = header.hour;
  record.xmin = area.xmin;
  record.ymin = area.ymin;
  record.xmax = area.xmax;
  record.ymax = area.ymax;
  EncodeRecord(record, out.bytes);
}

/// The receptor file's hours as a source.
class ReceptorHours : public HourSource {
 public:
  ReceptorHours(ReceptorReader& reader, int n) : reader_(reader), n_(n) {}
  SourceRead Next(SourceHour& h) override {
    h.header_read = false;
    if (!reader_.ReadHourHeader(h.header)) return SourceRead::Fault;
    h.header_read = true;
    h.line = reader_.GroupLine();
    if (h.header.flag == END_OF_DATA) return SourceRead::End;
    h.n = n_;
    return reader_.ReadReceptors(n_, h.x, h.y, h.z) ? SourceRead::Hour : SourceRead::Fault;
  }
  ReceptorError Error() const override { return reader_.Error(); }

 private:
  ReceptorReader& reader_;
  int n_;
};

/// The calling thread's side: the records written in order, the events, the result.
class Writer {
 public:
  Writer(GridFileWriter& out, const GridRunEvents& events, GridRunResult& result)
      : out_(out), events_(events), result_(result) {}

  /// Writes one hour; false when the run stops there.
  bool Hour(const HourOut& h, long line_shift) {
    if (events_.on_header) events_.on_header(h.header);
    SetRoutineStatus(h.status.code, h.status.message.view(), h.status.routine.view());
    if (h.status.code != STATUS_NORMAL) {
      result_.outcome = GridOutcome::GriddingError;
      result_.status = h.status;
      result_.failed_line = h.line + line_shift;
      return false;
    }
    if (!out_.Append(h.bytes, result_.write_error)) {
      result_.outcome = GridOutcome::WriteError;
      return false;
    }
    Count(h);
    ++result_.records;
    if (events_.on_record) events_.on_record(result_.records);
    return true;
  }

  void End(const ReadEnd& end) {
    if (end.header_read && events_.on_header) events_.on_header(end.header);
    if (end.bad) {
      result_.outcome = GridOutcome::BadInput;
      result_.input_error = end.error;
    }
  }

 private:
  void Count(const HourOut& h) {
    UnusedReceptors& u = result_.unused;
    if (result_.records == 0 || h.outside < u.fewest) u.fewest = h.outside;
    u.most = std::max(u.most, h.outside);
    u.receptors = std::max(u.receptors, h.n);
    if (h.outside > 0) ++u.hours;
  }

  GridFileWriter& out_;
  const GridRunEvents& events_;
  GridRunResult& result_;
};

/// Reads one source hour; false when the reading stops (end filled in).
bool read_hour(HourSource& source, SourceHour& hour, ReadEnd& end) {
  switch (source.Next(hour)) {
    case SourceRead::Hour: return true;
    case SourceRead::End: end = {true, false, hour.header_read, hour.header, {}}; return false;
    case SourceRead::Fault:
      end = {true, true, hour.header_read, hour.header, source.Error()};
      return false;
  }
  return false;
}

// ---- Serial reading: the calling thread reads batches of hours, the pool grids them. ----

/// Hours read by the serial reader, their receptors packed one hour after another.
struct HourBatch {
  struct Hour {
    HourHeader header;
    long line = 0;
    int n = 0;
    std::size_t first = 0;  // of its receptors in x, y, z
  };
  std::vector<Hour> in;
  std::vector<double> x, y, z;
  std::vector<HourOut> out;
  std::size_t count = 0;
  std::atomic<bool> done{true};
  bool failed = false;  // the task ran out of memory; the caller grids the batch again

  void Clear() {
    count = 0;
    x.clear();
    y.clear();
    z.clear();
  }
  bool Full() const { return count == BATCH_HOURS || x.size() >= BATCH_RECEPTORS; }
  void Add(const SourceHour& h) {
    if (in.size() <= count) in.resize(count + 1);
    auto n = static_cast<std::size_t>(std::clamp(h.n, 0, MAXOBS));
    in[count] = {h.header, h.line, h.n, x.size()};
    x.insert(x.end(), h.x.begin(), h.x.begin() + static_cast<std::ptrdiff_t>(n));
    y.insert(y.end(), h.y.begin(), h.y.begin() + static_cast<std::ptrdiff_t>(n));
    z.insert(z.end(), h.z.begin(), h.z.begin() + static_cast<std::ptrdiff_t>(n));
    ++count;
  }
  Receptors Of(std::size_t i) const {
    std::size_t n = (i + 1 < count ? in[i + 1].first : x.size()) - in[i].first;
    return {std::span(x).subspan(in[i].first, n), std::span(y).subspan(in[i].first, n),
            std::span(z).subspan(in[i].first, n)};
  }
};

void grid_batch(const GridArea& area, HourBatch& b, const std::atomic<bool>& cancel) {
  if (b.out.size() < b.count) b.out.resize(b.count);
  for (std::size_t i = 0; i < b.count && !cancel.load(std::memory_order_relaxed); ++i)
    grid_hour(area, b.in[i].header, b.in[i].line, b.in[i].n, b.Of(i), b.out[i]);
}

/// Waits for every task of a ring to end when its owner leaves, however it leaves.
template <typename Item>
class RingGuard {
 public:
  RingGuard(WorkerPool& pool, std::vector<Item>& ring, std::atomic<bool>& cancel)
      : pool_(pool), ring_(ring), cancel_(cancel) {}
  ~RingGuard() {
    cancel_ = true;
    pool_.HelpUntil([this] {
      for (const Item& item : ring_)
        if (!item.done.load()) return false;
      return true;
    });
  }
  RingGuard(const RingGuard&) = delete;
  RingGuard& operator=(const RingGuard&) = delete;

 private:
  WorkerPool& pool_;
  std::vector<Item>& ring_;
  std::atomic<bool>& cancel_;
};

int window_for(const WorkerPool& pool) { return std::min(MAX_WINDOW, 2 * (pool.Threads() + 1)); }

void run_serial(const GridArea& area, HourSource& source, WorkerPool& pool, Writer& writer,
                long line_shift) {
  std::vector<HourBatch> ring(static_cast<std::size_t>(window_for(pool)));
  std::atomic<bool> cancel{false};
  RingGuard guard(pool, ring, cancel);
  std::unique_ptr<SourceHour> hour(new SourceHour);  // not zero-filled: 480 KB
  ReadEnd end;
  std::size_t first = 0, inflight = 0;
  for (;;) {
    while (!end.stopped && inflight < ring.size()) {
      HourBatch& b = ring[(first + inflight) % ring.size()];
      b.Clear();
      while (!b.Full() && read_hour(source, *hour, end)) b.Add(*hour);
      if (b.count == 0) break;
      b.failed = false;
      b.done = false;
      ++inflight;
      pool.Submit([&area, &b, &cancel] {
        try {
          grid_batch(area, b, cancel);
        } catch (...) {
          b.failed = true;
        }
        b.done = true;
      });
    }
    if (inflight == 0) break;
    HourBatch& b = ring[first];
    pool.HelpUntil([&b] { return b.done.load(); });
    if (b.failed) grid_batch(area, b, cancel);
    for (std::size_t i = 0; i < b.count; ++i)
      if (!writer.Hour(b.out[i], line_shift)) return;
    first = (first + 1) % ring.size();
    --inflight;
  }
  if (end.error.line > 0) end.error.line += line_shift;
  writer.End(end);
}

// ---- Parallel parsing of a regular file in chunks. ----

/// A stretch of the file that a worker parses and grids: nominally [begin, end). It starts at
/// the first line at or after begin that reads as an hour header and stops at the first hour
/// boundary at or after end (or where the data stop).
struct Chunk {
  std::uint64_t begin = 0, end = 0;
  bool last = false;  // end is the end of the file
  // what the worker found
  bool found = false;
  std::uint64_t start = 0;    // offset of its first hour
  std::uint64_t stop_at = 0;  // offset where it stopped, when not stopped
  long stop_line = 0;         // line of stop_at, counted from CHUNK_FIRST_LINE
  std::vector<HourOut> hours;
  ReadEnd read_end;  // lines counted from CHUNK_FIRST_LINE
  std::atomic<bool> done{true};
  bool failed = false;
};

struct FileText {
  int fd = -1;
  std::uint64_t size = 0;
  std::uint64_t chunk = CHUNK_BYTES;
};

bool read_at(const FileText& file, std::uint64_t offset, char* to, std::size_t n) {
  while (n > 0) {
    ssize_t got = ::pread(file.fd, to, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    n -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

/// A line whose first five values are integers, as an hour header's are.
bool looks_like_header(const char* p, const char* end) {
  int values = 0;
  while (values < 5) {
    while (p < end && is_blank(*p)) ++p;
    if (p == end || *p == '\n') return false;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (p < end && *p >= '0' && *p <= '9') ++p;
    if (p == digits || (p < end && !is_blank(*p) && *p != '\n')) return false;
    ++values;
  }
  return true;
}

bool blank_line(const char* p, const char* end) {
  while (p < end && is_blank(*p)) ++p;
  return p < end && *p == '\n';
}

/// Where the chunk's first hour starts in text (text[0] is the byte before begin, or begin
/// itself at the start of the data): the first header line whose run of blank lines before it
/// starts at or after begin. npos when there is none.
std::size_t find_start(const char* text, std::size_t size, std::size_t begin) {
  std::size_t line = begin;
  if (begin > 0 && text[begin - 1] != '\n') {
    const void* nl = std::memchr(text + begin, '\n', size - begin);
    if (nl == nullptr) return std::string::npos;
    line = static_cast<std::size_t>(static_cast<const char*>(nl) - text) + 1;
  }
  std::size_t run = line;  // start of the blank lines before the current line
  while (line < size) {
    const char* nl = static_cast<const char*>(std::memchr(text + line, '\n', size - line));
    if (nl == nullptr) break;  // the line may go on past the text
    auto next = static_cast<std::size_t>(nl - text) + 1;
    if (run >= begin && looks_like_header(text + line, nl)) return run;
    if (!blank_line(text + line, nl + 1)) run = next;
    line = next;
  }
  return std::string::npos;
}

void parse_chunk(const FileText& file, const GridArea& area, int n, Chunk& c,
                 const std::atomic<bool>& cancel) {
  c.found = false;
  c.hours.clear();
  c.read_end = {};
  std::uint64_t from = c.begin > 0 ? c.begin - 1 : 0;
  std::uint64_t to = std::min(file.size, c.end + file.chunk / 8 + 1);
  bool file_end = to == file.size;
  auto size = static_cast<std::size_t>(to - from);
  std::unique_ptr<char[]> text(new char[size]);
  if (!read_at(file, from, text.get(), size)) return;
  std::size_t start = find_start(text.get(), size, static_cast<std::size_t>(c.begin - from));
  if (start == std::string::npos) return;
  c.found = true;
  c.start = from + start;
  std::span<const char> span(text.get() + start, size - start);
  ReceptorReader reader(span, CHUNK_FIRST_LINE);
  ReceptorHours hours(reader, n);
  // The reader ran into the end of the text that was read, which is not the end of the file:
  // what it read last may go on beyond.
  auto cut = [&] { return !file_end && reader.Consumed() >= span.size(); };
  auto stop_here = [&](std::uint64_t at, long line) {
    c.stop_at = at;
    c.stop_line = line;
  };
  std::unique_ptr<SourceHour> hour(new SourceHour);  // not zero-filled: 480 KB
  for (;;) {
    std::uint64_t at = c.start + reader.Consumed();
    long line = reader.Line();
    // Only a line start can be the next chunk's start (the data may end, unterminated, on a
    // line that holds the last receptor: the reading must go on to the fault there).
    bool line_start = reader.Consumed() == 0 || span[reader.Consumed() - 1] == '\n';
    if ((line_start && at >= c.end && !c.last) || cancel.load(std::memory_order_relaxed)) {
      stop_here(at, line);
      return;
    }
    ReadEnd end;
    bool whole = read_hour(hours, *hour, end);
    bool complete_line = reader.Consumed() > 0 && span[reader.Consumed() - 1] == '\n';
    if (cut() && !(whole && complete_line)) {
      stop_here(at, line);
      return;
    }
    if (!whole) {
      c.read_end = end;
      return;
    }
    c.hours.emplace_back();
    grid_hour(area, hour->header, hour->line, hour->n, receptors_of(*hour), c.hours.back());
  }
}

/// Grids the hours after the file's head in chunks; returns false (with the place and line in
/// at and line) where a chunk does not join the hours before it, for the serial reader to go
/// on from there.
bool run_chunks(const FileText& file, const GridArea& area, int n, WorkerPool& pool,
                Writer& writer, std::uint64_t& at, long& line) {
  std::uint64_t base = at;
  std::uint64_t count = (file.size - base + file.chunk - 1) / file.chunk;
  // Chunks on their way hold their text while they are parsed: keep that under the budget.
  auto window = std::min<std::uint64_t>(static_cast<std::uint64_t>(window_for(pool)),
                                        std::max<std::uint64_t>(2, CHUNK_TEXT_BUDGET / file.chunk));
  std::vector<Chunk> ring(static_cast<std::size_t>(window));
  std::atomic<bool> cancel{false};
  RingGuard guard(pool, ring, cancel);
  std::uint64_t next = 0;  // the next chunk to hand out
  auto hand_out = [&] {
    Chunk& c = ring[next % ring.size()];
    c.begin = base + next * file.chunk;
    c.last = next + 1 == count;
    c.end = c.last ? file.size : c.begin + file.chunk;
    c.failed = false;
    c.done = false;
    pool.Submit([&file, &area, n, &c, &cancel] {
      try {
        parse_chunk(file, area, n, c, cancel);
      } catch (...) {
        c.failed = true;
      }
      c.done = true;
    });
    ++next;
  };
  for (std::uint64_t j = 0; j < count; ++j) {
    while (next < count && next < j + ring.size()) hand_out();
    Chunk& c = ring[j % ring.size()];
    pool.HelpUntil([&c] { return c.done.load(); });
    bool joins = !c.failed && c.found && c.start == at;
    if (!joins) {
      if (!c.last && at >= c.end) continue;  // the hours before covered it
      return false;
    }
    long shift = line - CHUNK_FIRST_LINE;
    for (const HourOut& h : c.hours)
      if (!writer.Hour(h, shift)) return true;
    if (c.read_end.stopped) {
      ReadEnd end = c.read_end;
      if (end.error.line > 0) end.error.line += shift;
      writer.End(end);
      return true;
    }
    at = c.stop_at;
    line = c.stop_line + shift;
  }
  return false;  // the last chunk always stops: not reached
}

void fail_input(GridRunResult& result, const ReceptorError& error) {
  result.outcome = GridOutcome::BadInput;
  result.input_error = error;
}

/// A pool of jobs - 1 threads beside the calling one, never more than can be busy.
int worker_threads(int jobs) { return std::min(JobCount(jobs) - 1, MAX_WINDOW); }

}  // namespace

int DefaultJobs() { return UsableCores(); }

std::string UnusedReceptorsNote(const GridRunResult& r) {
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

GridRunResult RunGridding(const GridArea& area, HourSource& source, GridFileWriter& out,
                          int jobs, const GridRunEvents& events) {
  GridRunResult result;
  Writer writer(out, events, result);
  WorkerPool pool(worker_threads(jobs));
  run_serial(area, source, pool, writer, 0);
  return result;
}

GridRunResult RunGridding(std::istream& in, GridFileWriter& out, int jobs,
                          const GridRunEvents& events) {
  ReceptorReader reader(in);
  ReceptorFileHead head;
  if (!reader.ReadHead(head)) {
    GridRunResult result;
    fail_input(result, reader.Error());
    return result;
  }
  ReceptorHours hours(reader, head.n);
  return RunGridding(GridArea{head.xmin, head.xmax, head.ymin, head.ymax}, hours, out, jobs,
                     events);
}

GridRunResult RunGriddingFile(const std::filesystem::path& path, GridFileWriter& out, int jobs,
                              const GridRunEvents& events, std::uint64_t chunk_bytes) {
  GridRunResult result;
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) {
    fail_input(result, {0, std::string("cannot open the receptor file: ") + std::strerror(errno)});
    return result;
  }
  ReceptorReader reader(in);
  ReceptorFileHead head;
  if (!reader.ReadHead(head)) {
    fail_input(result, reader.Error());
    return result;
  }
  GridArea area{head.xmin, head.xmax, head.ymin, head.ymax};
  Writer writer(out, events, result);
  WorkerPool pool(worker_threads(jobs));
  FileText file;
  // A chunk holds a few hours at least, however many receptors an hour has.
  auto n = static_cast<std::uint64_t>(head.n);
  file.chunk = chunk_bytes > 0 ? chunk_bytes : std::max<std::uint64_t>(CHUNK_BYTES, 256 * n);
  std::uint64_t at = reader.Consumed();
  long line = reader.Line();
  struct stat st {};
  if (pool.Threads() > 0) file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file.fd >= 0 && ::fstat(file.fd, &st) == 0 && S_ISREG(st.st_mode))
    file.size = static_cast<std::uint64_t>(st.st_size);
  char before = 0;
  bool chunked = file.size > at && read_at(file, at - 1, &before, 1) && before == '\n';
  if (!chunked) {
    // Not a regular file, one job, or the head not ended by a line end: the serial reader.
    if (file.fd >= 0) ::close(file.fd);
    ReceptorHours hours(reader, head.n);
    run_serial(area, hours, pool, writer, 0);
    return result;
  }
  bool finished = run_chunks(file, area, head.n, pool, writer, at, line);
  if (!finished) {
    // From where the chunks stopped joining, the serial reader goes on.
    std::ifstream rest(path, std::ios::binary);
    rest.seekg(static_cast<std::streamoff>(at));
    ReceptorReader serial(rest, line);
    ReceptorHours hours(serial, head.n);
    run_serial(area, hours, pool, writer, 0);
  }
  ::close(file.fd);
  return result;
}
