// Command-line options. An argument that starts with "-" is an option; the first other
// argument that is not an option's value is the base name that the file pickers preselect
// (cut to 12 characters); further ones are ignored.
#pragma once

#include <optional>
#include <string>

enum class BatchMode { None, GridFile, PlotPages, ExportFiles };

struct Options {
  bool help = false;
  bool version = false;

  std::string base_name;     // first plain argument, cut to 12 characters
  std::string drive = ".";   // directory that stands for the root of the current drive
  std::string keys_file;     // --keys: scripted keyboard, no terminal
  std::string screen_log;    // --screen-log
  std::string clock;         // --clock YYYY-MM-DDTHH:MM:SS, validated by the parser
  std::string adapter = "vga";
  std::string graphics;      // --graphics kitty|sixel|iterm|symbols (empty: detect)
  std::string pages_dir;     // --pages: every page shown is also written as a PNG here

  BatchMode batch = BatchMode::None;
  std::string input;         // the file of --grid, --plot or --export
  std::string output;        // -o
  std::string hill;          // --hill FILE.PLT
  std::string levels;        // --levels START,END,STEP (text as given, checked by the parser)
  std::string format;        // --format
  int jobs = 0;              // --jobs N: worker threads for batch work (0: one per core)
};

/// Parses argv into options. On a usage error returns false with a message in error.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);
/// The --help text.
std::string UsageText();
/// Parses "START,END,STEP" into three reals.
bool ParseLevels(const std::string& text, double& start, double& end, double& step);
