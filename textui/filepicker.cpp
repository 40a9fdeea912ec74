#include "textui/filepicker.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/system/filesystem.h"
#include "textui/fieldeditor.h"
#include "textui/screen.h"
#include "textui/state.h"

namespace {

constexpr int NAMES_PER_COLUMN = 12;
constexpr int VISIBLE_COLUMNS = 5;
constexpr int FIRST_NAME_ROW = 10;
constexpr int FIRST_NAME_COLUMN = 10;
constexpr int COLUMN_STEP = 14;
constexpr std::size_t MAX_NAME = 12;

// Where the picker's names stand. With more than 60 names the columns scroll: first_column
// is the list column (from 0) shown leftmost.
struct PickerView {
  int count;
  const FileNameList& list;
  int index = 0;
  int first_column = 0;
};

int ListColumn(int index) {
  return index / NAMES_PER_COLUMN;
}
int ScreenColumn(const PickerView& v, int index) {
  return FIRST_NAME_COLUMN + COLUMN_STEP * (ListColumn(index) - v.first_column);
}
int ScreenRow(int index) {
  return FIRST_NAME_ROW + index % NAMES_PER_COLUMN;
}
bool Visible(const PickerView& v, int index) {
  const int c = ListColumn(index) - v.first_column;
  return c >= 0 && c < VISIBLE_COLUMNS;
}

void DrawName(const PickerView& v, int index, std::uint8_t style) {
  GotoXY(ScreenColumn(v, index), ScreenRow(index));
  WriteStyled(style, v.list.names[static_cast<std::size_t>(index)].view());
}

void DrawNames(const PickerView& v) {
  SetColors(7, 0);
  for (int row = FIRST_NAME_ROW; row < FIRST_NAME_ROW + NAMES_PER_COLUMN; ++row) {
    GotoXY(FIRST_NAME_COLUMN, row);
    ClearToEol();
  }
  for (int i = 0; i < v.count; ++i)
    if (Visible(v, i))
      WriteAt(ScreenColumn(v, i), ScreenRow(i), v.list.names[static_cast<std::size_t>(i)].view());
}

// Scrolls the columns, when needed, so that the highlighted entry is on the screen.
void KeepVisible(PickerView& v) {
  const int c = ListColumn(v.index);
  int first = v.first_column;
  if (c < first) first = c;
  if (c >= first + VISIBLE_COLUMNS) first = c - VISIBLE_COLUMNS + 1;
  if (first == v.first_column) return;
  v.first_column = first;
  DrawNames(v);
}

// A name the columns can show as it is: at most 12 characters and no control characters (a
// line end would move the rest of the name onto another row).
bool Showable(std::string_view name) {
  if (name.size() > MAX_NAME) return false;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

std::string_view BaseName(std::string_view name) {
  return name.substr(0, name.find('.'));
}

int FirstIndex(int count, const FileNameList& list, std::string_view preselect) {
  if (preselect.empty() || count <= 1) return 0;
  for (int i = 0; i < count; ++i)
    if (BaseName(list.names[static_cast<std::size_t>(i)].view()) == preselect) return i;
  return count - 1;
}

void DrawHeading(std::string_view label) {
  const std::string heading =
      "Please highlight a " + std::string(label) + " file, then press ENTER:";
  SetColors(14, 0);
  WriteAt(40 - (43 + static_cast<int>(label.size())) / 2, 8, heading);
}

// The names beyond the first 100 are not listed; the status line says how many, in the 21
// cells right of the key legend (a shorter note once the count has five digits).
void DrawMoreNote(int more) {
  if (more <= 0) return;
  std::string note = " " + std::to_string(more) + " more not listed ";
  if (note.size() > 21) note = " " + std::to_string(more) + " more ";
  GotoXY(60, 24);
  WriteStyled(STYLE_REVERSE, note);
}

// A directory that exists but cannot be read would otherwise look empty; the note stands
// where the first name would.
void DrawUnreadableNote(const std::string& why) {
  if (why.empty()) return;
  SetColors(14, 0);
  WriteAt(FIRST_NAME_COLUMN, FIRST_NAME_ROW, why.substr(0, 80 - FIRST_NAME_COLUMN + 1));
}

// Moves the highlight for a key result; false when the result is not a move.
bool Move(PickerView& v, int result) {
  int target = v.index;
  switch (result) {
    case KEY_UP:
      if (v.index > 0) target = v.index - 1;
      break;
    case KEY_DOWN:
      if (v.index < v.count - 1) target = v.index + 1;
      break;
    case KEY_LEFT:
      if (v.index >= NAMES_PER_COLUMN) target = v.index - NAMES_PER_COLUMN;
      break;
    case KEY_RIGHT:
      if (v.index + NAMES_PER_COLUMN < v.count) target = v.index + NAMES_PER_COLUMN;
      break;
    case KEY_HOME:
      target = 0;
      break;
    case KEY_END:
      if (v.count > 0) target = v.count - 1;
      break;
    default:
      return false;
  }
  DrawName(v, v.index, STYLE_NORMAL);
  v.index = target;
  KeepVisible(v);
  return true;
}

}  // namespace

void ListFiles(std::string_view directory, std::string_view wildcard, int& count,
               FileNameList& list) {
  count = 0;
  list = FileNameList{};
  int error = 0;
  const std::vector<std::string> names = ui().files->FindFiles(directory, wildcard, &error);
  if (error != 0)
    list.unreadable = "The folder " + std::string(directory) + " cannot be read: " +
                      std::strerror(error);
  for (const std::string& name : names) {
    // A name that the columns cannot show as it is is left out, so that the entry chosen is
    // always the file opened; so is one with a backslash, which would split the DOS path.
    if (!Showable(name) || name.find('\\') != std::string::npos) continue;
    if (count == MAX_LISTED_FILES) {
      ++list.more;
      continue;
    }
    list.names[static_cast<std::size_t>(count++)] = name;
  }
}

int FilePicker(int count, const FileNameList& list, std::string_view preselect,
               std::string_view label, int& selectedIndex) {
  count = std::clamp(count, 0, MAX_LISTED_FILES);
  DrawHeading(label.substr(0, 30));
  WriteKeyLegend();
  DrawMoreNote(list.more);
  PickerView v{count, list, FirstIndex(count, list, preselect.substr(0, MAX_NAME))};
  v.first_column = std::max(0, ListColumn(v.index) - VISIBLE_COLUMNS + 1);
  DrawNames(v);
  DrawUnreadableNote(list.unreadable);
  BoundedText<80>& answer = ui().Answer;
  answer.clear();
  while (answer.empty()) {
    DrawName(v, v.index, STYLE_REVERSE);
    answer.clear();
    const int result = FieldEditor(ScreenColumn(v, v.index) - 1, ScreenRow(v.index), STYLE_NORMAL,
                                   0, answer, true);
    ui().LastKey = result;
    if (result == EXIT_TO_DOS || result == GO_BACK) break;
    if (result == KEY_ENTER && count > 0)
      answer = list.names[static_cast<std::size_t>(v.index)].view();
    Move(v, result);
  }
  selectedIndex = v.index;
  return ui().LastKey;
}
