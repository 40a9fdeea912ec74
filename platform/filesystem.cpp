#include "platform/filesystem.h"

// Placeholder until the file system adapter lands.
std::filesystem::path FileSystem::Resolve(std::string_view) const { return root_; }
std::vector<std::string> FileSystem::FindFiles(std::string_view, std::string_view) const {
  return {};
}
bool FileSystem::DirectoryExists(std::string_view) const { return false; }
bool WildcardMatch(std::string_view, std::string_view) { return false; }
