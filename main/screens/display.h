// The display command's state and steps: the grid file chosen, the hill and level requests,
// the terrain plot area, and the world window of the current page. DisplayContours
// (commands.h) sets it afresh on every run; the steps are declared here for the tests.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "main/formats/gridfile.h"
#include "main/pages/page.h"
#include "platform/system/boundedtext.h"

struct DisplayState {
  bool HillWanted = false;
  BoundedText<12> HillFileName;
  BoundedText<16> PlotName;
  AreaBounds TerrainWindow;
  AreaBounds PlotWindow;
  double ContourStart = 0.0;
  double ContourEnd = 10.0;
  double ContourStep = -1.0;
  std::unique_ptr<GridFileReader> gridfile;  // open while the command runs
  std::string gridname;                      // the chosen grid file's name, as listed
  HourGridRecord record;
};

DisplayState& Display();

/// Lets the user pick a grid file and opens it; the outcome is left in LastKey (KEY_ENTER with
/// the file open, GO_BACK after Esc or after a file that could not be opened, EXIT_TO_DOS).
void ChooseGridFile();
/// PlotWindow = the union of TerrainWindow and the current record's bounds.
void ComputePlotWindow();
/// The page title of the current record: PlotName, three blanks, yy/mm/dd HOUR hh.
std::string PageTitle();
/// The level value typed at a value prompt: a decimal number, anything else 0.
double ParseLevelValue(std::string_view text);
