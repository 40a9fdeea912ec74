// FileSystem: the DOS paths of the program on a Unix file tree. A path such as
// "\ZEPH\FILES\RUN.CHI" is taken from the root of the current drive, which is a directory chosen
// at start-up (the current directory, or --drive DIR). Each component is matched
// case-insensitively, as DOS did; a component that matches nothing is kept as written.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class FileSystem {
 public:
  explicit FileSystem(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& Root() const { return root_; }
  /// The host path of a DOS path (backslashes, any letter case).
  std::filesystem::path Resolve(std::string_view dos_path) const;
  /// Names of the regular files in a DOS directory that match a DOS wildcard ("*.CHI"),
  /// case-insensitively, in the directory's own order. A missing directory gives no names;
  /// one that exists but cannot be read (no permission, no file descriptors left) gives no
  /// names and, when error is given, the errno value there (0 otherwise).
  std::vector<std::string> FindFiles(std::string_view dos_dir, std::string_view wildcard,
                                     int* error = nullptr) const;
  /// True when the DOS directory exists.
  bool DirectoryExists(std::string_view dos_dir) const;

 private:
  std::filesystem::path root_;
};

/// DOS wildcard match ('*' any run, '?' one character), case-insensitive.
bool WildcardMatch(std::string_view pattern, std::string_view name);
