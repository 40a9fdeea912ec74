// Program exit with restores. Every layer that changes the terminal (text mode, alternate
// screen, cursor) registers an undo step; EndProgram and the fatal signals (SIGINT, SIGTERM,
// SIGHUP) run them in reverse order before the process ends.
#pragma once

#include <functional>

/// Registers an undo step; returns its id for ForgetRestore.
int AtExitRestore(std::function<void()> restore);
/// Drops a registered step (when its layer has undone itself already).
void ForgetRestore(int id);
/// Runs every registered step once, newest first. Safe to call more than once.
void RunRestores();
/// Runs the restores and ends the process with the exit code.
[[noreturn]] void EndProgram(int code);
/// Installs handlers for SIGINT, SIGTERM and SIGHUP that restore and exit with 128 + signal.
void InstallSignalRestores();
