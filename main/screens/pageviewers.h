// Page viewers of the interactive run: a page is shown in the terminal (libchafa, with the
// best picture protocol the terminal has) and, with --pages DIR, also written as a PNG file.
#pragma once

#include <memory>
#include <string_view>

#include "main/cli/options.h"
#include "platform/graphics/memorygraphics.h"

class Terminal;

/// The viewer for the run; terminal is null for a headless (--keys) run. May return null when
/// there is nothing to show a page on.
std::unique_ptr<PageViewer> MakePageViewer(const Options& options, Terminal* terminal);
/// Names the next page shown (the --pages file name without extension).
void SetNextPageName(std::string_view name);
