// Finds and loads the figure module, once per run; it stays loaded until the program ends
// (cairo keeps its fonts until then).
#include "figure/figureload.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/system/atomicfile.h"

#ifndef ISOLYN_FIGURE_RELATIVE_DIR
#define ISOLYN_FIGURE_RELATIVE_DIR "../lib/isolyn"
#endif

namespace fs = std::filesystem;

namespace {

constexpr const char* MODULE_NAME = "isolyn-figure.so";
constexpr const char* ENTRY_NAME = "isolyn_figure_api";

constexpr FigureFiles PROGRAM_FILES = {CreateTempBeside,    WriteFileAtomically,
                                       CommitTemp,          DiscardTemp,
                                       RemoveLiveTempFiles, RemoveTempFilesOnSignals};

std::vector<fs::path> Candidates() {
  std::vector<fs::path> paths;
  if (const char* env = std::getenv("ISOLYN_FIGURE_MODULE"); env && *env) paths.emplace_back(env);
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    paths.push_back(exe.parent_path() / MODULE_NAME);
    paths.push_back(exe.parent_path() / ISOLYN_FIGURE_RELATIVE_DIR / MODULE_NAME);
  }
  return paths;
}

const FigureApi* Load(std::string& error) {
  std::string tried;
  for (const fs::path& path : Candidates()) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
      tried += (tried.empty() ? "" : ", ") + path.string();
      continue;
    }
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      error = "cannot load the figure module " + path.string() + ": " + ::dlerror();
      return nullptr;
    }
    using Entry = const FigureApi* (*)();
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, ENTRY_NAME));
    if (!entry) {
      error = path.string() + ": not the figure module (no entry point)";
      return nullptr;
    }
    const FigureApi* api = entry();
    api->use_files(PROGRAM_FILES);
    return api;
  }
  error = "the figure module " + std::string(MODULE_NAME) + " is not installed (looked for " +
          tried + ")";
  return nullptr;
}

}  // namespace

const FigureApi* LoadFigureModule(std::string& error) {
  static std::string load_error;
  static const FigureApi* api = Load(load_error);
  if (!api) error = load_error;
  return api;
}
