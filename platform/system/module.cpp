// Finds a module by its candidates in order and opens the first that exists.
#include "platform/system/module.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> Candidates(const LoadableModule& module) {
  std::vector<fs::path> paths;
  if (const char* env = std::getenv(module.env); env && *env) paths.emplace_back(env);
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    paths.push_back(exe.parent_path() / module.file);
    paths.push_back(exe.parent_path() / module.relative_dir / module.file);
  }
  return paths;
}

}  // namespace

void* LoadModuleEntry(const LoadableModule& module, std::string& error) {
  const std::string what = module.what;
  std::string tried;
  for (const fs::path& path : Candidates(module)) {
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
    void* entry = ::dlsym(handle, module.entry);
    if (!entry) error = path.string() + ": not the " + what + " (no entry point)";
    return entry;
  }
  error = "the " + what + " " + module.file + " is not installed (looked for " + tried + ")";
  return nullptr;
}
