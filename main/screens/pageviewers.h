// Page viewers of the interactive run: a page is shown in the terminal (libchafa, with the
// best picture protocol the terminal has) and, with --pages DIR, also written as a PNG file.
// The display command tells ScreenPages the name and title of each page before it is drawn.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "main/cli/options.h"
#include "platform/graphics/memorygraphics.h"

class Terminal;
class PictureViewer;
class PngPageWriter;

class ScreenPages {
 public:
  /// The viewers for the run; terminal is null for a headless (--keys) run.
  ScreenPages(const Options& options, Terminal* terminal);
  ~ScreenPages();
  /// What the graphics device shows its pages on; null when there is nothing to show them on.
  PageViewer* Viewer() { return viewer_.get(); }
  /// The next page shown: its --pages file name (without extension) and its title, which a
  /// picture made of character cells writes as a text row above it.
  void Next(std::string_view name, std::string_view title);
  /// True when some page shown could not be written with --pages; the count and the first
  /// reason are told on standard error once the program has ended.
  bool WriteFailed() const;

 private:
  std::unique_ptr<PageViewer> viewer_;
  PngPageWriter* files_ = nullptr;
  PictureViewer* screen_ = nullptr;
};
