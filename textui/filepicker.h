// ListFiles and FilePicker: the names that match a wildcard in a data directory, shown in
// columns of twelve under a heading; the user moves the highlight and picks one with Enter.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/system/boundedtext.h"

constexpr int MAX_LISTED_FILES = 100;

struct FileNameList {
  std::array<BoundedText<12>, MAX_LISTED_FILES> names;
  /// Matching names that did not fit in the list (beyond the first 100).
  int more = 0;
  /// Why the directory could not be read (it exists, but no permission, no file descriptors
  /// left ...); empty when it was read or does not exist.
  std::string unreadable;
};

void ListFiles(std::string_view directory, std::string_view wildcard, int& count,
               FileNameList& list);
/// Returns the KeyResult and leaves it in LastKey; Answer holds the chosen name on KEY_ENTER.
int FilePicker(int count, const FileNameList& list, std::string_view preselect,
               std::string_view label, int& selectedIndex);
