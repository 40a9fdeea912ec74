#include "main/batch/progress.h"

#include <unistd.h>

#include <cstdio>

ProgressLine::ProgressLine(std::string noun, std::string verb, long total)
    : noun_(std::move(noun)),
      verb_(std::move(verb)),
      total_(total),
      shown_(isatty(STDERR_FILENO) == 1),
      start_(Clock::now()),
      last_(start_) {}

std::string ProgressLine::Text(long done, double seconds) const {
  std::string text = std::to_string(done);
  if (total_ > 0) text += " of " + std::to_string(total_);
  text += " " + noun_ + " " + verb_;
  if (seconds > 0) {
    char rate[48];
    std::snprintf(rate, sizeof rate, ", %.0f %s/s", static_cast<double>(done) / seconds,
                  noun_.c_str());
    text += rate;
  }
  return text;
}

void ProgressLine::Draw(long done, bool final) {
  double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  std::fprintf(stderr, "\r%s%s", Text(done, seconds).c_str(), final ? "\n" : "");
  std::fflush(stderr);
}

void ProgressLine::Update(long done) {
  if (!shown_) return;
  auto now = Clock::now();
  if (now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  Draw(done, false);
}

void ProgressLine::Finish(long done) {
  if (shown_) Draw(done, true);
}
