// The display command's state and steps: the grid file chosen, the hill and level requests,
// the terrain plot area, and the world window of the current page. DisplayContours
// (commands.h) sets it afresh on every run; the steps are declared here for the tests.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "main/gridfile.h"
#include "platform/boundedtext.h"

struct AreaBounds {
  double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
};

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
/// The title of a record's page under a plot name (upper-cased and trimmed here), cut to 60
/// characters and trimmed.
std::string MakePageTitle(std::string_view plotname, const HourGridRecord& record);
/// The union of the terrain window and the record's bounds.
AreaBounds PlotWindowOf(const AreaBounds& terrain, const HourGridRecord& record);
/// The level value typed at a value prompt: a decimal number, anything else 0.
double ParseLevelValue(std::string_view text);
