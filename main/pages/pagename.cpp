#include "main/pages/pagename.h"

#include <cstdio>

std::string PageBaseName(std::string_view grid_base, const HourGridRecord& record) {
  char date[40];
  std::snprintf(date, sizeof date, "_%04d-%02d-%02d_%02d", record.year, record.month, record.day,
                record.hour);
  return std::string(grid_base) + date;
}

std::string GridBaseName(std::string_view file_name) {
  return std::string(file_name.substr(0, file_name.find('.')));
}

std::string PageNamer::Next(const HourGridRecord& record) {
  std::string name = PageBaseName(base_, record);
  int& count = seen_[name];
  ++count;
  if (count > 1) name += "_" + std::to_string(count);
  return name;
}
