// "Grid the data" and its file choice: the receptor file picked from the list of the .CHI files
// in \ZEPH\FILES\, the output name asked for and checked, then every hour gridded into the
// grid file with the progress shown on the text screen.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

/// Lists the .CHI files and lets the user pick one. Returns the host path of the chosen file,
/// with LastKey KEY_ENTER and CurrentBaseName set to its base name; or nothing, with LastKey
/// EXIT_TO_DOS or GO_BACK.
std::optional<std::filesystem::path> ChooseReceptorFile();

/// Why an existing output cannot be the grid file (a FIFO or a device, which creating it would
/// wait on or write without end), as the status-line message; empty when it can.
std::string ExistingOutputRefusal(const std::filesystem::path& output);
/// True when the grid file output would be the receptor file itself (the same name, a symbolic
/// link to it or another hard link of it), which creating the grid file would empty.
bool SameFile(const std::filesystem::path& receptor, const std::filesystem::path& output);

/// Why an output base name cannot be used, as the status-line message; empty when it can.
/// name is the answer as typed (before trimming).
std::string OutputNameRefusal(std::string_view name);
