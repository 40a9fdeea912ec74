#include "stats/blocksinput.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <thread>

namespace {

/// The offset just past the count-th line end from pos, or npos when there are fewer.
std::size_t PastLines(std::string_view text, std::size_t pos, std::size_t count) {
  for (std::size_t l = 0; l < count; ++l) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) return std::string_view::npos;
    pos = nl + 1;
  }
  return pos;
}

/// One hour of n receptors read from the bytes of its n + 1 lines: false unless the header
/// and every receptor stand on lines of their own. end is true for the end-of-data header.
bool ReadOneHour(std::span<const char> bytes, int n, HourHeader& header, ObsArray& x, ObsArray& y,
                 ObsArray& z, bool& end) {
  ReceptorReader reader(bytes);
  if (!reader.ReadHourHeader(header) || reader.GroupLine() != 1) return false;
  end = header.flag == END_OF_DATA;
  if (end) return true;
  return reader.Line() == 2 && reader.ReadReceptors(n, x, y, z) && reader.Line() == n + 2;
}

}  // namespace

ReceptorBlocksInput::ReceptorBlocksInput(std::istream& in, int threads, std::size_t block)
    : in_(&in), threads_(std::max(1, threads)), block_(std::max<std::size_t>(1, block)) {}

bool ReceptorBlocksInput::SetIrregular() {
  if (!irregular_) {
    irregular_ = true;
    error_ = {0, "the file is not laid out a group to a line"};
  }
  return false;
}

/// Moves the unparsed bytes to the front and reads a block behind them; false at the end.
bool ReceptorBlocksInput::Fill() {
  if (source_done_) return false;
  std::size_t kept = buffer_.size() - start_;
  if (kept > 0) std::memmove(buffer_.data(), buffer_.data() + start_, kept);
  buffer_.resize(kept + block_);
  std::streamsize got =
      in_->rdbuf()->sgetn(buffer_.data() + kept, static_cast<std::streamsize>(block_));
  if (got <= 0) {
    got = 0;
    source_done_ = true;
  }
  buffer_.resize(kept + static_cast<std::size_t>(got));
  start_ = 0;
  return got > 0;
}

/// Reads blocks until count lines from pos are in the buffer; the offset past them, or npos.
std::size_t ReceptorBlocksInput::LinesFrom(std::size_t pos, std::size_t count) {
  for (;;) {
    std::size_t end = PastLines({buffer_.data(), buffer_.size()}, pos, count);
    if (end != std::string_view::npos || !Fill()) return end;
  }
}

bool ReceptorBlocksInput::ReadPlaces(InputPlaces& places) {
  std::size_t head_end = LinesFrom(0, 2);
  if (head_end == std::string_view::npos) return SetIrregular();
  ReceptorReader reader(std::span<const char>(buffer_.data(), head_end));
  ReceptorFileHead head;
  if (!reader.ReadHead(head) || reader.Line() != 3) return SetIrregular();
  n_ = head.n;
  // The places are those of the first hour, read here before the hours are shared out.
  std::size_t first_end = LinesFrom(head_end, static_cast<std::size_t>(n_) + 1);
  if (first_end == std::string_view::npos) return SetIrregular();
  auto x = std::make_unique<ObsArray>(), y = std::make_unique<ObsArray>(),
       z = std::make_unique<ObsArray>();
  HourHeader header;
  bool end = false;
  if (!ReadOneHour(std::span<const char>(buffer_.data() + head_end, first_end - head_end), n_,
                   header, *x, *y, *z, end) ||
      end)
    return SetIrregular();
  x_.assign(x->begin(), x->begin() + n_);
  y_.assign(y->begin(), y->begin() + n_);
  places = {x_, y_, head.xmin, head.xmax, head.ymin, head.ymax};
  start_ = head_end;
  ReadAhead();
  return true;
}

/// The starts of the whole hours (n + 1 lines each) from start_; returns the end of the last.
std::size_t ReceptorBlocksInput::WholeHours(std::vector<std::size_t>& starts) const {
  std::string_view text(buffer_.data(), buffer_.size());
  const std::size_t lines = static_cast<std::size_t>(n_) + 1;
  starts.clear();
  std::size_t pos = start_;
  for (;;) {
    std::size_t next = PastLines(text, pos, lines);
    if (next == std::string_view::npos) break;
    starts.push_back(pos);
    pos = next;
  }
  return pos;
}

/// Parses hours first..last-1, each by its own reader over its bytes.
void ReceptorBlocksInput::ParseHours(const std::vector<std::size_t>& starts, std::size_t first,
                                     std::size_t last, Block& block) const {
  auto x = std::make_unique<ObsArray>(), y = std::make_unique<ObsArray>(),
       z = std::make_unique<ObsArray>();
  const auto n = static_cast<std::size_t>(n_);
  for (std::size_t i = first; i < last; ++i) {
    HourHeader h;
    bool end = false;
    block.states[i] = HourState::Irregular;
    std::span<const char> bytes(buffer_.data() + starts[i], starts[i + 1] - starts[i]);
    if (!ReadOneHour(bytes, n_, h, *x, *y, *z, end)) continue;
    block.hours[i].year = h.year;
    block.hours[i].month = h.month;
    block.hours[i].day = h.day;
    block.hours[i].hour = h.hour;
    if (end) {
      block.states[i] = HourState::End;
      continue;
    }
    // Receptors that move make the file one for ReceptorFileInput and its message.
    if (!std::equal(x_.begin(), x_.end(), x->begin()) ||
        !std::equal(y_.begin(), y_.end(), y->begin()))
      continue;
    std::copy_n(z->begin(), n, block.values.begin() + static_cast<std::ptrdiff_t>(i * n));
    block.states[i] = HourState::Values;
  }
}

/// Parses the whole hours of the next block (at the end of the file, what is left).
void ReceptorBlocksInput::ReadBlock(Block& block) {
  block.read = false;
  Fill();
  std::vector<std::size_t> starts;
  std::size_t end = WholeHours(starts);
  while (starts.empty() && Fill()) end = WholeHours(starts);
  if (starts.empty()) {
    // Fewer lines than an hour are left: the end-of-data header, or a cut hour.
    if (start_ >= buffer_.size()) return;
    starts.push_back(start_);
    end = buffer_.size();
  }
  starts.push_back(end);
  const std::size_t count = starts.size() - 1;
  block.hours.assign(count, {});
  block.states.assign(count, HourState::Irregular);
  block.values.resize(count * static_cast<std::size_t>(n_));
  for (std::size_t i = 0; i < count; ++i) {
    block.hours[i].line = next_line_;
    next_line_ += n_ + 1;
  }
  std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(threads_), count);
  if (threads <= 1) {
    ParseHours(starts, 0, count, block);
  } else {
    std::vector<std::jthread> pool;
    for (std::size_t t = 0; t < threads; ++t)
      pool.emplace_back([this, &starts, &block, t, threads, count] {
        ParseHours(starts, count * t / threads, count * (t + 1) / threads, block);
      });
  }
  start_ = end;
  block.read = true;
}

void ReceptorBlocksInput::ReadAhead() {
  ahead_ = std::jthread([this] { ReadBlock(next_); });
}

bool ReceptorBlocksInput::NextHour(InputHour& hour, std::vector<double>& values) {
  if (irregular_ || ended_) return false;
  if (served_ == current_.hours.size()) {
    if (ahead_.joinable()) ahead_.join();
    std::swap(current_, next_);
    served_ = 0;
    if (!current_.read) return SetIrregular();
    ReadAhead();
  }
  std::size_t i = served_++;
  switch (current_.states[i]) {
    case HourState::End:
      ended_ = true;
      return false;
    case HourState::Irregular:
      return SetIrregular();
    case HourState::Values:
      break;
  }
  hour = current_.hours[i];
  auto first =
      current_.values.begin() + static_cast<std::ptrdiff_t>(i * static_cast<std::size_t>(n_));
  values.assign(first, first + n_);
  return true;
}
