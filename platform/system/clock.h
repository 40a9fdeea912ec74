// Clock: today's date and the time of day. SystemClock reads the system clock; FixedClock
// stands still at one moment (for --clock and for tests) and can be set.
#pragma once

struct DateTime {
  int year = 1980, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime Now() = 0;
  /// Milliseconds until the seconds of Now() next change (1..1000); waits sleep this long.
  virtual int MillisUntilNextSecond() = 0;
};

class SystemClock : public Clock {
 public:
  DateTime Now() override;
  int MillisUntilNextSecond() override;
};

class FixedClock : public Clock {
 public:
  explicit FixedClock(const DateTime& t) : t_(t) {}
  DateTime Now() override { return t_; }
  int MillisUntilNextSecond() override { return 1000; }
  void Set(const DateTime& t) { t_ = t; }

 private:
  DateTime t_;
};

/// Parses YYYY-MM-DDTHH:MM:SS; false when the text is not such a moment.
bool ParseDateTime(const char* text, DateTime& out);
