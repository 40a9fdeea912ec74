#include "main/screens/terrain.h"

#include "main/screens/display.h"
#include "platform/system/filesystem.h"
#include "plotlib/terrainfile.h"
#include "textui/fieldeditor.h"
#include "textui/filepicker.h"
#include "textui/screen.h"
#include "textui/state.h"

namespace {

constexpr std::string_view TERRAIN_DIR = "\\ZEPH\\TERRAIN\\";
constexpr std::string_view NOT_RIDGEX =
    "That file was not created by program RIDGEX.  Press Return to try again.";
constexpr int MESSAGE_COLUMN = 4;
constexpr int DEFECT_ROW = 23;
constexpr int STATUS_ROW = 24;
constexpr std::size_t DEFECT_WIDTH = 76;

std::string TerrainPath(std::string_view name) {
  return ui().files->Resolve(std::string(TERRAIN_DIR) + std::string(name)).string();
}

/// A refusal: the defect on row 23 (when there is one), the prompt on the status line, Enter.
void Refuse(std::string_view defect, std::string_view prompt) {
  if (!defect.empty()) WriteAt(MESSAGE_COLUMN, DEFECT_ROW, defect.substr(0, DEFECT_WIDTH));
  WriteAt(MESSAGE_COLUMN, STATUS_ROW, prompt);
  WaitForEnter();
  if (!defect.empty()) {
    GotoXY(1, DEFECT_ROW);
    ClearToEol();
  }
  ClearStatusLine();
  WriteKeyLegend();
}

/// Tests the chosen file: the tag first, then the whole layout. True when it can be used.
bool AcceptTerrainFile(std::string_view name) {
  std::string bytes, error;
  if (!readfilebytes(TerrainPath(name), bytes, error)) {
    Refuse("Cannot read " + std::string(name) + ".", "Press Return to try again.");
    return false;
  }
  ui().Answer = terrainfirstline(bytes);
  if (!(ui().Answer == TERRAIN_TAG)) {
    Refuse({}, NOT_RIDGEX);
    return false;
  }
  TerrainFile file;
  TerrainError defect;
  if (!readterrainfile(bytes, file, defect)) {
    Refuse(formatterrainerror(name, defect), "That file is damaged.  Press Return to try again.");
    return false;
  }
  return true;
}

}  // namespace

void ChooseTerrainFile() {
  int count = 0;
  static FileNameList list;
  ListFiles(TERRAIN_DIR, "*.PLT", count, list);
  for (;;) {
    NewScreen();
    ui().Answer.clear();
    int selected = 0;
    ui().LastKey = FilePicker(count, list, ui().CurrentBaseName, "PLOT", selected);
    if (ui().LastKey == EXIT_TO_DOS || ui().LastKey == GO_BACK) return;
    if (ui().LastKey != KEY_ENTER || selected < 0 || selected >= count) continue;
    BoundedText<12> name = list.names[static_cast<std::size_t>(selected)];
    if (AcceptTerrainFile(name)) {
      Display().HillFileName = name;
      return;
    }
  }
}

bool ReadTerrainHeader() {
  DisplayState& d = Display();
  std::string bytes, error;
  TerrainHeader header;
  TerrainError defect;
  if (!readfilebytes(TerrainPath(d.HillFileName), bytes, error)) {
    Refuse("Cannot read " + d.HillFileName.str() + ".", "Press Return to continue.");
    return false;
  }
  if (!readterrainheader(bytes, header, defect)) {
    Refuse(formatterrainerror(d.HillFileName, defect), "Press Return to continue.");
    return false;
  }
  d.PlotName = header.plotname;
  d.TerrainWindow = AreaBounds{header.xmin, header.xmax, header.ymin, header.ymax};
  return true;
}
