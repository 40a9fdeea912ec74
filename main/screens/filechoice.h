// The file lists of the screens: the receptor files of "Grid the data", the grid files of
// "Display contours" and the terrain plot files. One loop lists the files once, lets the user
// pick one, and asks the caller whether the pick can be used.
#pragma once

#include <functional>
#include <string_view>

/// A data directory as "\ZEPH\FILES\", the wildcard of its list and the list's label.
struct FileList {
  std::string_view directory;
  std::string_view wildcard;
  std::string_view label;
};

/// What the caller makes of a picked name: it is taken, the list is shown again (the caller has
/// said why), or the command goes back (LastKey is then GO_BACK).
enum class Pick { Take, Again, Back };

/// ListFiles, then FilePicker with CurrentBaseName preselected until a name is taken, or Esc or
/// F10. Returns the outcome, also left in LastKey: KEY_ENTER after Take, GO_BACK or
/// EXIT_TO_DOS.
int ChooseFile(const FileList& list, const std::function<Pick(std::string_view name)>& pick);
