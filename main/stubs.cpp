// Placeholders for the commands that have not landed yet; each moves to its own file.
#include <cstdio>
#include <cstdlib>

#include "main/batch.h"
#include "main/commands.h"
#include "main/program.h"

void GridData() {}
void DisplayContours() {}
int RunBatchGrid(const Options&) { std::fputs("isolyn: --grid is not built yet\n", stderr); return 2; }
int RunBatchPlot(const Options&) { std::fputs("isolyn: --plot is not built yet\n", stderr); return 2; }
int RunExport(const Options&) { std::fputs("isolyn: --export is not built yet\n", stderr); return 2; }
int RunInteractive(const Options&) { return 0; }
void ExitProgram() { std::exit(1); }
