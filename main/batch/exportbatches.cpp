#include "main/batch/exportbatches.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

// Sixteen records make a batch worth a wake-up (an ASCII grid renders in about 30 us); two
// batches per worker keep every worker busy while the calling thread writes.
constexpr std::size_t BATCH_RECORDS = 16;
constexpr std::size_t BATCHES_PER_WORKER = 2;

int PoolThreads(int threads) {
  return threads > 1 ? threads : 0;
}

}  // namespace

ExportBatches::ExportBatches(int threads, Render render, Write write)
    : render_(std::move(render)),
      write_(std::move(write)),
      batch_records_(threads > 1 ? BATCH_RECORDS : 1),
      max_batches_(BATCHES_PER_WORKER * static_cast<std::size_t>(std::max(threads, 1))),
      pool_(PoolThreads(threads)) {}

ExportBatches::~ExportBatches() = default;

int ExportBatches::Threads(int jobs, std::size_t records) {
  std::size_t batches = (records + BATCH_RECORDS - 1) / BATCH_RECORDS;
  return static_cast<int>(
      std::clamp<std::size_t>(batches, 1, static_cast<std::size_t>(JobCount(jobs))));
}

bool ExportBatches::Add(std::size_t index, const HourGridRecord& record, std::string name,
                        std::string& error) {
  if (!filling_) {
    filling_ = std::make_unique<Batch>();
    filling_->records.reserve(batch_records_);
  }
  RenderedRecord& r = filling_->records.emplace_back();
  r.index = index;
  r.record = record;
  r.name = std::move(name);
  if (filling_->records.size() < batch_records_) return true;
  Submit();
  while (batches_.size() >= max_batches_)
    if (!WriteOldest(error)) return false;
  return true;
}

bool ExportBatches::Finish(std::string& error) {
  if (filling_) Submit();
  while (!batches_.empty())
    if (!WriteOldest(error)) return false;
  return true;
}

// A batch that cannot allocate its text ends as a failure of its own, not of the pool.
void ExportBatches::Submit() {
  Batch* batch = filling_.get();
  batches_.push_back(std::move(filling_));
  pool_.Submit([this, batch] {
    try {
      for (RenderedRecord& r : batch->records) render_(r);
    } catch (const std::bad_alloc&) {
      batch->out_of_memory = true;
    }
    batch->done = true;
  });
}

bool ExportBatches::WriteOldest(std::string& error) {
  Batch& batch = *batches_.front();
  pool_.HelpUntil([&batch] { return batch.done.load(); });
  if (batch.out_of_memory) {
    error = "out of memory while rendering the records";
    return false;
  }
  for (RenderedRecord& r : batch.records)
    if (!write_(r, error)) return false;
  batches_.pop_front();
  return true;
}
