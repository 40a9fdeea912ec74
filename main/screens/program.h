// The program's top level: the interactive run (start-up, main menu, exit) and ExitProgram.
#pragma once

#include "main/cli/exitcodes.h"
#include "main/cli/options.h"

/// Sets light grey on black, clears the screen and ends the program with exit code 1.
[[noreturn]] void ExitProgram();

/// Start-up, main menu loop, exit. Returns the exit code (Esc at the menu: 0).
int RunInteractive(const Options& options);
