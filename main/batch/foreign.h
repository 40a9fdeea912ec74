// --grid and --convert on other programs' files, by way of the ingest readers: the file is
// recognised by its first bytes; a receptor file goes on to the ordinary --grid.
#pragma once

#include "main/cli/options.h"

/// For --grid: when the input is another program's file (or opens like one that no reader
/// takes), does the work and returns true with the exit code in code; false for a receptor
/// file, which the caller grids.
bool GridIfForeign(const Options& options, int& code);

/// --convert FILE [-o OUT.CHI]: the chosen periods of a POSTFILE or PLOTFILE as a receptor file.
int RunConvert(const Options& options);
