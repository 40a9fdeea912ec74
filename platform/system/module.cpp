// Finds a module by its candidates in order and opens the first that exists.
#include "platform/system/module.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> Candidates(const ModuleSpec& spec) {
  std::vector<fs::path> paths;
  if (const char* env = std::getenv(spec.env); env && *env) paths.emplace_back(env);
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    paths.push_back(exe.parent_path() / spec.file);
    paths.push_back(exe.parent_path() / spec.relative_dir / spec.file);
  }
  return paths;
}

}  // namespace

void* LoadModuleEntry(const ModuleSpec& spec, std::string& error) {
  const std::string what = spec.what;
  std::string tried;
  for (const fs::path& path : Candidates(spec)) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
      tried += (tried.empty() ? "" : ", ") + path.string();
      continue;
    }
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      error = "cannot load the " + what + " " + path.string() + ": " + ::dlerror();
      return nullptr;
    }
    void* entry = ::dlsym(handle, spec.entry);
    if (!entry) error = path.string() + ": not the " + what + " (no entry point)";
    return entry;
  }
  error = "the " + what + " " + spec.file + " is not installed (looked for " + tried + ")";
  return nullptr;
}
