// Page viewers: the terminal picture, the --pages PNG files, or both.
#include "main/screens/pageviewers.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/graphics/png.h"
#include "platform/terminal/pictureviewer.h"
#include "platform/terminal/terminal.h"

namespace {

constexpr std::string_view PROMPT = "Press ENTER to continue.";

/// Shows the page in the terminal and writes it to a file as well.
class BothViewers : public PageViewer {
 public:
  BothViewers(std::unique_ptr<PageViewer> screen, std::unique_ptr<PageViewer> files)
      : screen_(std::move(screen)), files_(std::move(files)) {}
  void Show(const FrameBuffer& page) override {
    files_->Show(page);
    screen_->Show(page);
  }
  void Hide() override {
    screen_->Hide();
    files_->Hide();
  }

 private:
  std::unique_ptr<PageViewer> screen_;
  std::unique_ptr<PageViewer> files_;
};

}  // namespace

namespace {

// The message told when the program has ended; never destroyed, so that it is still there
// when the exit handlers run, after the static objects have gone.
std::string& ExitReport() {
  static auto* report = new std::string;
  return *report;
}

void TellExitReport() {
  if (!ExitReport().empty()) std::fprintf(stderr, "isolyn: %s\n", ExitReport().c_str());
}

void TellAtExit(std::string message) {
  if (ExitReport().empty()) std::atexit(TellExitReport);
  ExitReport() = std::move(message);
}

}  // namespace

/// Writes every page shown as DIR/NAME.png, NAME told by ScreenPages::Next. Pages that cannot
/// be written are counted; the run tells them once, when it has ended (a terminal may own the
/// screen until then), and does not end with 0.
class PngPageWriter : public PageViewer {
 public:
  explicit PngPageWriter(std::filesystem::path dir) : dir_(std::move(dir)) {}

  void Name(std::string_view name) { next_name_ = name; }

  void Show(const FrameBuffer& page) override {
    ++count_;
    std::string name = std::move(next_name_);
    next_name_.clear();
    if (name.empty()) {
      char fallback[32];
      std::snprintf(fallback, sizeof fallback, "page_%04d", count_);
      name = fallback;
    }
    std::string error;
    if (WritePng(page, (dir_ / (name + ".png")).string(), error)) return;
    if (failed_++ == 0) first_failure_ = error;
    TellAtExit(Report());
  }

  int Failed() const { return failed_; }
  std::string Report() const {
    return std::to_string(failed_) + " of " + std::to_string(count_) + " pages shown were not " +
           "written to " + dir_.string() + "; the first: " + first_failure_;
  }

 private:
  std::filesystem::path dir_;
  int count_ = 0;
  int failed_ = 0;
  std::string first_failure_;
  std::string next_name_;
};

ScreenPages::ScreenPages(const Options& options, Terminal* terminal) {
  std::unique_ptr<PngPageWriter> files;
  if (!options.pages_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.pages_dir, ec);
    files = std::make_unique<PngPageWriter>(options.pages_dir);
    files_ = files.get();
  }
  if (terminal == nullptr) {
    viewer_ = std::move(files);
    return;
  }
  auto screen =
      std::make_unique<PictureViewer>(*terminal, ChooseProtocol(options.graphics, *terminal));
  screen_ = screen.get();
  if (!files)
    viewer_ = std::move(screen);
  else
    viewer_ = std::make_unique<BothViewers>(std::move(screen), std::move(files));
}

ScreenPages::~ScreenPages() = default;

bool ScreenPages::WriteFailed() const {
  return files_ && files_->Failed() > 0;
}

void ScreenPages::Next(std::string_view name, std::string_view title) {
  if (files_) files_->Name(name);
  if (screen_) screen_->SetCaption(PageCaption{std::string(title), std::string(PROMPT)});
}
