#include "platform/system/filesystem.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <system_error>

namespace {

char Upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// The components of a DOS path. Both slashes separate; "." is dropped and ".." goes back one
// component but never above the drive's root, so no path leaves the drive directory.
std::vector<std::string> Components(std::string_view dos_path) {
  std::vector<std::string> parts;
  std::string part;
  auto flush = [&] {
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  };
  for (char c : dos_path) {
    if (c == '\\' || c == '/')
      flush();
    else
      part += c;
  }
  flush();
  return parts;
}

// The entry of dir that matches name: the exact name when it exists, else the first entry
// that matches without regard to letter case, else the name as written.
std::string MatchEntry(const std::filesystem::path& dir, const std::string& name) {
  std::error_code ec;
  if (std::filesystem::exists(dir / name, ec)) return name;
  DIR* d = opendir(dir.c_str());
  if (!d) return name;
  std::string found = name;
  while (dirent* e = readdir(d)) {
    if (SameNoCase(e->d_name, name)) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

bool IsRegularFile(const std::filesystem::path& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::filesystem::path FileSystem::Resolve(std::string_view dos_path) const {
  std::filesystem::path p = root_;
  for (const std::string& part : Components(dos_path)) p /= MatchEntry(p, part);
  // A trailing separator names a directory; keep it so that callers can append a file name.
  if (!dos_path.empty() && (dos_path.back() == '\\' || dos_path.back() == '/')) p /= "";
  return p;
}

std::vector<std::string> FileSystem::FindFiles(std::string_view dos_dir,
                                               std::string_view wildcard, int* error) const {
  std::vector<std::string> names;
  if (error) *error = 0;
  const std::filesystem::path dir = Resolve(dos_dir);
  DIR* d = opendir(dir.c_str());
  if (!d) {
    if (error && errno != ENOENT && errno != ENOTDIR) *error = errno;
    return names;
  }
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (WildcardMatch(wildcard, name) && IsRegularFile(dir / name)) names.push_back(name);
  }
  closedir(d);
  return names;
}

bool FileSystem::DirectoryExists(std::string_view dos_dir) const {
  std::error_code ec;
  return std::filesystem::is_directory(Resolve(dos_dir), ec);
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;  // DOS: every name, with or without an extension
  // Iterative glob with one backtrack point for the last '*'.
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Upper(pattern[p]) == Upper(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}
