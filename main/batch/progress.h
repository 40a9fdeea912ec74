// The progress line of the batch commands on standard error: what is done so far, out of how
// many when that is known, and how fast, redrawn in place at most ten times a second. Shown
// only when standard error is a terminal, so that logs and pipes get none of it.
#pragma once

#include <chrono>
#include <string>

class ProgressLine {
 public:
  /// noun names the unit ("hours", "pages"), verb what was done to them ("gridded").
  ProgressLine(std::string noun, std::string verb, long total = 0);
  /// The count done so far; drawn when 100 ms have passed since the last drawing.
  void Update(long done);
  /// The last drawing, ended by a line break (when anything was shown at all).
  void Finish(long done);
  /// The line for a count after seconds, as it is drawn (without the leading return).
  std::string Text(long done, double seconds) const;

 private:
  using Clock = std::chrono::steady_clock;
  void Draw(long done, bool final);
  std::string noun_, verb_;
  long total_;
  bool shown_;
  Clock::time_point start_, last_;
};
