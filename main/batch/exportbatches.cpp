#include "main/batch/exportbatches.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

#include "platform/system/atomicfile.h"

namespace {

// Four records make a batch worth a wake-up (an ASCII grid renders and is written in about
// 100 us); two batches per worker keep every worker busy while the calling thread commits.
// No more than 96 records are in flight, two files each at most, so that every temporary file
// stays within the list that a signal cleans up (256).
constexpr std::size_t BATCH_RECORDS = 4;
constexpr std::size_t BATCHES_PER_WORKER = 2;
constexpr std::size_t MAX_BATCHES = 24;

int PoolThreads(int threads) {
  return threads > 1 ? threads : 0;
}

std::size_t MaxBatches(int threads) {
  return std::min(MAX_BATCHES, BATCHES_PER_WORKER * static_cast<std::size_t>(std::max(threads, 1)));
}

}  // namespace

ExportBatches::ExportBatches(int threads, Render render, Write write)
    : render_(std::move(render)),
      write_(std::move(write)),
      batch_records_(threads > 1 ? BATCH_RECORDS : 1),
      max_batches_(MaxBatches(threads)),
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

// A batch whose rendering throws (std::bad_alloc, say) keeps the exception, which the calling
// thread meets in the file's order, as it would have met it rendering the record itself.
void ExportBatches::Submit() {
  Batch* batch = filling_.get();
  batches_.push_back(std::move(filling_));
  pool_.Submit([this, batch] {
    try {
      for (; batch->rendered < batch->records.size(); ++batch->rendered)
        render_(batch->records[batch->rendered]);
    } catch (...) {
      batch->failure = std::current_exception();
    }
    batch->done = true;
  });
}

bool ExportBatches::WriteOldest(std::string& error) {
  Batch& batch = *batches_.front();
  pool_.HelpUntil([&batch] { return batch.done.load(); });
  for (std::size_t i = 0; i < batch.rendered; ++i)
    if (!write_(batch.records[i], error)) return false;
  if (batch.failure) std::rethrow_exception(batch.failure);
  batches_.pop_front();
  return true;
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : path_(std::move(other.path_)), temp_(std::exchange(other.temp_, {})) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    if (!temp_.empty()) DiscardTemp(temp_);
    path_ = std::move(other.path_);
    temp_ = std::exchange(other.temp_, {});
  }
  return *this;
}

StagedFile::~StagedFile() {
  if (!temp_.empty()) DiscardTemp(temp_);
}

bool StagedFile::Stage(const std::filesystem::path& path, std::string_view bytes,
                       std::string& error) {
  path_ = path;
  std::string temp;
  int fd = CreateTempBeside(path.string(), temp);
  if (fd < 0) {
    error = path.string() + ": cannot create: " + std::strerror(errno);
    return false;
  }
  if (!WriteTempAndClose(fd, temp, bytes, path.string(), error)) return false;
  temp_ = std::move(temp);
  return true;
}

bool StagedFile::Commit(std::string& error) {
  std::string temp = std::exchange(temp_, {});
  return CommitTemp(temp, path_.string(), error);
}
