// Placeholder until the page viewers land.
#include "main/pageviewers.h"

std::unique_ptr<PageViewer> MakePageViewer(const Options&, Terminal*) { return nullptr; }
void SetNextPageName(std::string_view) {}
