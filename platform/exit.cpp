#include "platform/exit.h"

#include <cstdlib>

// Placeholder until the exit adapter lands.
int AtExitRestore(std::function<void()>) { return 0; }
void ForgetRestore(int) {}
void RunRestores() {}
void EndProgram(int code) { std::exit(code); }
void InstallSignalRestores() {}
