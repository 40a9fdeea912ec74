// Placeholder until the start-up and main menu land.
#include <cstdlib>

#include "main/program.h"

int RunInteractive(const Options&) { return 0; }
void ExitProgram() { std::exit(EXIT_F10); }
