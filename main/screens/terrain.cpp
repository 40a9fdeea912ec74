#include "main/screens/terrain.h"

#include <utility>

#include "main/screens/filechoice.h"
#include "platform/system/filesystem.h"
#include "textui/fieldeditor.h"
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
constexpr std::size_t NOTICE_WIDTH = 58;  // a notice's line, from column 22
constexpr std::uint8_t LIGHT_GREY = 7;
constexpr std::uint8_t BLACK = 0;

/// Shorter words for the phrases of a defect, tried in turn until the line fits.
constexpr std::pair<std::string_view, std::string_view> SHORTER[] = {
    {" should be a whole number from -32768 to 32767", " is not a 16-bit whole number"},
    {"the terrain plot area (xmin xmax ymin ymax)", "the plot area"},
    {"of the terrain plot area", "of the plot area"},
    {"the line after the terrain plot area", "the line after the plot area"},
    {"the value for outline line ", "value "},
    {"the point count of an outline line", "a point count"},
    {"the count of further points", "a further count"},
    {"the number before the plot name", "the number before the name"},
    {" should be a number", " is not a number"},
    {"the file ends where ", "the file ends at "},
};
constexpr std::string_view SHOULD_BE = " should be";

std::string TerrainPath(std::string_view name) {
  return ui().files->Resolve(std::string(TERRAIN_DIR) + std::string(name)).string();
}

/// A refusal: the defect on row 23 (when there is one), the prompt on the status line, Enter.
/// The tag refusal's message covers the key legend; a shorter one is written on a cleared
/// status line, so that no part of the legend stays behind it.
void Refuse(std::string_view defect, std::string_view prompt) {
  if (!defect.empty()) WriteAt(MESSAGE_COLUMN, DEFECT_ROW, defect);
  if (prompt != NOT_RIDGEX) {
    ClearStatusLine();
    SetColors(LIGHT_GREY, BLACK);
  }
  WriteAt(MESSAGE_COLUMN, STATUS_ROW, prompt);
  WaitForEnter();
  if (!defect.empty()) {
    GotoXY(1, DEFECT_ROW);
    ClearToEol();
  }
  ClearStatusLine();
  WriteKeyLegend();
}

/// The file's defect as row 23 shows it.
std::string Defect(std::string_view name, const std::string& error) {
  return DefectLine(name, error, DEFECT_WIDTH);
}

/// Tests the chosen file: the tag first, then the whole layout.
Pick AcceptTerrainFile(std::string_view name) {
  PageHill hill;
  std::string error;
  switch (LoadHill(TerrainPath(name), name, hill, error)) {
    case TerrainLoad::Read:
      return Pick::Take;
    case TerrainLoad::CannotRead:
      Refuse("Cannot read " + std::string(name) + ".", "Press Return to try again.");
      return Pick::Again;
    case TerrainLoad::NotTagged:
      Refuse({}, NOT_RIDGEX);
      return Pick::Again;
    case TerrainLoad::Damaged:
      Refuse(Defect(name, error), "That file is damaged.  Press Return to try again.");
      return Pick::Again;
  }
  return Pick::Again;
}

}  // namespace

std::string DefectLine(std::string_view name, const std::string& message, std::size_t width) {
  std::string text = message;
  if (text.size() <= width) return text;
  // The bad word quoted at the end goes first, then the long phrases one by one.
  if (std::size_t quote = text.find(", not '"); quote != std::string::npos) text.resize(quote);
  for (const auto& [longer, shorter] : SHORTER) {
    if (text.size() <= width) return text;
    if (std::size_t at = text.find(longer); at != std::string::npos)
      text.replace(at, longer.size(), shorter);
  }
  // "the file ends at X should be" reads as well without its last words.
  if (text.size() > width && text.ends_with(SHOULD_BE)) text.resize(text.size() - SHOULD_BE.size());
  if (text.size() <= width) return text;
  // Last the file's name, which the list showed highlighted a moment ago.
  if (text.starts_with(name) && text.size() > name.size() && text[name.size()] == ':')
    text = "Line " + text.substr(name.size() + 1);
  return text.substr(0, width);
}

int ChooseTerrainFile(BoundedText<12>& name) {
  return ChooseFile({TERRAIN_DIR, "*.PLT", "PLOT"}, [&name](std::string_view picked) {
    Pick pick = AcceptTerrainFile(picked);
    if (pick == Pick::Take) name = picked;
    return pick;
  });
}

bool ReadTerrainHeader(std::string_view name, PageHill& hill) {
  std::string error;
  switch (LoadHill(TerrainPath(name), name, hill, error)) {
    case TerrainLoad::Read:
      return true;
    case TerrainLoad::CannotRead:
      Refuse("Cannot read " + std::string(name) + ".", "Press Return to continue.");
      return false;
    case TerrainLoad::NotTagged:
    case TerrainLoad::Damaged:
      Refuse(Defect(name, error), "Press Return to continue.");
      return false;
  }
  return false;
}

bool RereadTerrainFile(std::string_view name, PageHill& hill, std::string& error) {
  PageHill again;
  switch (LoadHill(TerrainPath(name), name, again, error)) {
    case TerrainLoad::Read:
      hill.file = std::move(again.file);
      return true;
    case TerrainLoad::CannotRead:
      error = "Cannot read " + std::string(name) + ".";
      return false;
    case TerrainLoad::NotTagged:
    case TerrainLoad::Damaged:
      error = DefectLine(name, error, NOTICE_WIDTH);
      return false;
  }
  return false;
}
