// The opening of a file that a batch command reads, and the check that an output would not
// overwrite it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

/// Opens path to be read as bytes. False when it cannot be read, with why in the system's
/// words ("No such file or directory", "Is a directory").
bool OpenInputFile(const std::filesystem::path& path, std::ifstream& in, std::string& why);

/// True when a and b name the same file, or would once b is made (links followed).
bool NamesSameFile(const std::filesystem::path& a, const std::filesystem::path& b);
