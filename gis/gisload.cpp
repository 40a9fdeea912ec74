// Finds and loads the GIS module. It is looked for in this order: the file named by
// ISOLYN_GIS_MODULE, isolyn-gis.so beside the running program (the build tree), and the
// installed library directory relative to the program (ISOLYN_GIS_RELATIVE_DIR).
#include <dlfcn.h>

#include <cstdlib>
#include <system_error>

#include "gis/gisexport.h"

#ifndef ISOLYN_GIS_RELATIVE_DIR
#define ISOLYN_GIS_RELATIVE_DIR "../lib/isolyn"
#endif

namespace fs = std::filesystem;

namespace {

constexpr const char* MODULE_NAME = "isolyn-gis.so";
constexpr const char* ENTRY_NAME = "isolyn_gis_api";

std::vector<fs::path> Candidates() {
  std::vector<fs::path> paths;
  if (const char* env = std::getenv("ISOLYN_GIS_MODULE"); env && *env) paths.emplace_back(env);
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    paths.push_back(exe.parent_path() / MODULE_NAME);
    paths.push_back(exe.parent_path() / ISOLYN_GIS_RELATIVE_DIR / MODULE_NAME);
  }
  return paths;
}

const GisApi* Load(std::string& error) {
  std::string tried;
  for (const fs::path& path : Candidates()) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
      tried += (tried.empty() ? "" : ", ") + path.string();
      continue;
    }
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      error = "cannot load the GIS module " + path.string() + ": " + ::dlerror();
      return nullptr;
    }
    using Entry = const GisApi* (*)();
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, ENTRY_NAME));
    if (!entry) {
      error = path.string() + ": not the GIS module (no entry point)";
      return nullptr;
    }
    return entry();  // kept loaded for the rest of the run
  }
  error =
      "the GIS module " + std::string(MODULE_NAME) + " is not installed (looked for " + tried + ")";
  return nullptr;
}

}  // namespace

bool IsGisFormat(const std::string& format) {
  return format == "gtiff" || format == "netcdf" || format == "gpkg" || format == "kmz";
}

const GisApi* LoadGisModule(std::string& error) {
  static std::string load_error;
  static const GisApi* api = Load(load_error);
  if (!api) error = load_error;
  return api;
}
