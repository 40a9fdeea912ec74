// Modules of the program that a command opens only when it needs them, so that their heavy
// libraries (GDAL, cairo) cost nothing when the program starts. A module is looked for in
// this order: the file named by its environment variable, its file beside the running
// program (the build tree), and its file in the installed library directory, relative to
// the program's.
#pragma once

#include <string>

struct LoadableModule {
  const char* what;          // how messages name it, e.g. "GIS module"
  const char* file;          // e.g. isolyn-gis.so
  const char* env;           // e.g. ISOLYN_GIS_MODULE
  const char* relative_dir;  // the library directory, relative to the program's
  const char* entry;         // the entry point's symbol
};

/// Opens the module and returns the address of its entry point, or null with a message that
/// names every place looked at. The module stays loaded for the rest of the run.
void* LoadModuleEntry(const LoadableModule& module, std::string& error);
