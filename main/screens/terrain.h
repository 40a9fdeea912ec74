// Choosing a terrain plot file for the hill outline and reading its header (plot name and
// terrain plot area) into the display command's state. The file's layout is described in
// plotlib/terrainfile.h.
#pragma once

#include "plotlib/terrainfile.h"

/// Lets the user pick a ".PLT" file; refuses files without the tag or with a defect (the
/// message names the file and line) and lists them again. Outcome in LastKey; KEY_ENTER with
/// HillFileName set.
void ChooseTerrainFile();
/// Reads PlotName and TerrainWindow from the file chosen last. False, with the reason on the
/// status line after Enter, when the file can no longer be read.
bool ReadTerrainHeader();
