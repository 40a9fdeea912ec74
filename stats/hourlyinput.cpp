#include "stats/hourlyinput.h"

bool ReceptorFileInput::Fail(long line, std::string message) {
  if (!failed_) {
    failed_ = true;
    error_ = {line, std::move(message)};
  }
  return false;
}

bool ReceptorFileInput::ReadHour(HourHeader& header) {
  if (!reader_.ReadHourHeader(header)) return Fail(reader_.Error().line, reader_.Error().message);
  if (header.flag == END_OF_DATA) {
    ended_ = true;
    return false;
  }
  if (!reader_.ReadReceptors(head_.n, *bx_, *by_, *bz_))
    return Fail(reader_.Error().line, reader_.Error().message);
  return true;
}

bool ReceptorFileInput::ReadPlaces(InputPlaces& places) {
  if (!reader_.ReadHead(head_)) return Fail(reader_.Error().line, reader_.Error().message);
  places.xmin = head_.xmin;
  places.xmax = head_.xmax;
  places.ymin = head_.ymin;
  places.ymax = head_.ymax;
  // The places come from the first hour; a file with no hours has none, which is an error.
  if (!ReadHour(first_header_)) {
    if (!failed_) Fail(reader_.GroupLine(), "the file holds no hours");
    return false;
  }
  first_line_ = reader_.GroupLine();
  x_.assign(bx_->begin(), bx_->begin() + head_.n);
  y_.assign(by_->begin(), by_->begin() + head_.n);
  places.x = x_;
  places.y = y_;
  first_pending_ = true;
  return true;
}

bool ReceptorFileInput::NextHour(InputHour& hour, std::vector<double>& values) {
  if (failed_ || ended_) return false;
  HourHeader header;
  long line = 0;
  if (first_pending_) {
    first_pending_ = false;
    header = first_header_;
    line = first_line_;
  } else {
    if (!ReadHour(header)) return false;
    line = reader_.GroupLine();
    for (int k = 0; k < head_.n; ++k)
      if ((*bx_)[k] != x_[k] || (*by_)[k] != y_[k])
        return Fail(line, "receptor " + std::to_string(k + 1) +
                              " of this hour is not at the place it has in the first hour");
  }
  hour = {header.year, header.month, header.day, header.hour, line};
  values.assign(bz_->begin(), bz_->begin() + head_.n);
  return true;
}
