// "Grid the data" and its file choice: the receptor file picked from the list of the .CHI files
// in \ZEPH\FILES\, the output name asked for and checked, then every hour gridded into the
// grid file with the progress shown on the text screen.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

/// Lists the .CHI files and lets the user pick one. On return LastKey is KEY_ENTER with the
/// chosen file attached (AttachedReceptorFile) and CurrentBaseName set to its base name, or
/// EXIT_TO_DOS or GO_BACK with nothing attached.
void ChooseReceptorFile();
/// The host path of the receptor file attached by ChooseReceptorFile.
const std::filesystem::path& AttachedReceptorFile();

/// Why an output base name cannot be used, as the status-line message; empty when it can.
/// name is the answer as typed (before trimming).
std::string OutputNameRefusal(std::string_view name);
