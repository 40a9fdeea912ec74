#include "main/gridding/gridrun.h"

#include <sched.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "plotlib/plotlib.h"

namespace {

/// One hour on its way through the pipeline.
struct Slot {
  HourHeader header;
  long line = 0;  // of the hour header
  ObsArray x{}, y{}, z{};
  RecordBytes bytes{};
  RoutineStatusRecord status;
  bool done = false;
};

struct Area {
  std::int16_t n = 0;
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

void grid_hour(const Area& area, Slot& slot) {
  HourGridRecord record;
  barnes(slot.x, slot.y, slot.z, area.n, record.grid, area.xmin, area.ymin, area.xmax,
         area.ymax, GRID_RESOLUTION);
  slot.status = RoutineStatus();
  if (slot.status.code != STATUS_NORMAL) return;
  record.year = slot.header.year;
  record.month = slot.header.month;
  record.day = slot.header.day;
  record.hour = slot.header.hour;
  record.xmin = area.xmin;
  record.ymin = area.ymin;
  record.xmax = area.xmax;
  record.ymax = area.ymax;
  EncodeRecord(record, slot.bytes);
}

/// Worker threads that grid the slots handed to them. With no threads, Submit grids the slot
/// at once on the calling thread.
class Workers {
 public:
  Workers(const Area& area, int threads) : area_(area) {
    for (int t = 0; t < threads; ++t) threads_.emplace_back([this] { Work(); });
  }
  ~Workers() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      queue_.clear();  // hours not yet started are no longer wanted
    }
    more_.notify_all();
    for (auto& t : threads_) t.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  void Submit(Slot& slot) {
    slot.done = false;
    if (threads_.empty()) {
      grid_hour(area_, slot);
      slot.done = true;
      return;
    }
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(&slot);
    }
    more_.notify_one();
  }

  void Wait(Slot& slot) {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return slot.done; });
  }

 private:
  void Work() {
    for (;;) {
      Slot* slot = nullptr;
      {
        std::unique_lock lock(mutex_);
        more_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        slot = queue_.front();
        queue_.pop_front();
      }
      grid_hour(area_, *slot);
      {
        std::lock_guard lock(mutex_);
        slot->done = true;
      }
      finished_.notify_all();
    }
  }

  Area area_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable more_, finished_;
  std::deque<Slot*> queue_;
  bool stopping_ = false;
};

/// How the reading of the file stopped.
struct ReadEnd {
  bool stopped = false;
  bool bad = false;           // bad input rather than the end-of-data header
  bool header_read = false;   // the header of the hour in hand was read whole
  HourHeader header;
};

/// Reads the next hour into slot; false when the reading stops (end) is filled in.
bool read_hour(ReceptorReader& reader, const Area& area, Slot& slot, ReadEnd& end) {
  if (!reader.ReadHourHeader(slot.header)) {
    end = {true, true, false, {}};
    return false;
  }
  slot.line = reader.GroupLine();
  if (slot.header.flag == END_OF_DATA) {
    end = {true, false, true, slot.header};
    return false;
  }
  if (!reader.ReadReceptors(area.n, slot.x, slot.y, slot.z)) {
    end = {true, true, true, slot.header};
    return false;
  }
  return true;
}

void report(const GridRunEvents& events, const HourHeader& header) {
  if (events.on_header) events.on_header(header);
}

}  // namespace

int DefaultJobs() {
  // The processors this process may run on, which can be fewer than the machine has.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

GridRunResult RunGridding(std::istream& in, GridFileWriter& out, int jobs,
                          const GridRunEvents& events) {
  GridRunResult result;
  ReceptorReader reader(in);
  ReceptorFileHead head;
  if (!reader.ReadHead(head)) {
    result.outcome = GridOutcome::BadInput;
    result.input_error = reader.Error();
    return result;
  }
  Area area{head.n, head.xmin, head.ymin, head.xmax, head.ymax};
  if (jobs <= 0) jobs = DefaultJobs();
  // With one job the calling thread grids each hour before it reads the next.
  int threads = jobs == 1 ? 0 : jobs;
  std::size_t capacity = threads == 0 ? 1 : static_cast<std::size_t>(4 * threads);
  std::vector<Slot> slots(capacity);  // declared before the workers, which point into it
  Workers workers(area, threads);

  ReadEnd end;
  std::size_t first = 0, inflight = 0;
  for (;;) {
    while (!end.stopped && inflight < capacity) {
      Slot& slot = slots[(first + inflight) % capacity];
      if (!read_hour(reader, area, slot, end)) break;
      workers.Submit(slot);
      ++inflight;
    }
    if (inflight == 0) break;
    Slot& slot = slots[first];
    workers.Wait(slot);
    report(events, slot.header);
    SetRoutineStatus(slot.status.code, slot.status.message, slot.status.routine);
    if (slot.status.code != STATUS_NORMAL) {
      result.outcome = GridOutcome::GriddingError;
      result.status = slot.status;
      result.failed_line = slot.line;
      return result;
    }
    if (!out.Append(slot.bytes, result.write_error)) {
      result.outcome = GridOutcome::WriteError;
      return result;
    }
    ++result.records;
    if (events.on_record) events.on_record(result.records);
    first = (first + 1) % capacity;
    --inflight;
  }
  if (end.header_read) report(events, end.header);
  if (end.bad) {
    result.outcome = GridOutcome::BadInput;
    result.input_error = reader.Error();
  }
  return result;
}
