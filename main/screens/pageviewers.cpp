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

std::string g_write_failure;  // the first page that could not be written, told at exit

void TellWriteFailure() {
  if (!g_write_failure.empty()) std::fprintf(stderr, "isolyn: %s\n", g_write_failure.c_str());
}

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

/// Writes every page shown as DIR/NAME.png, NAME told by ScreenPages::Next.
class PngPageWriter : public PageViewer {
 public:
  PngPageWriter(std::filesystem::path dir, bool quiet) : dir_(std::move(dir)), quiet_(quiet) {}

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
    if (!quiet_) std::fprintf(stderr, "isolyn: %s\n", error.c_str());
    if (g_write_failure.empty()) {
      g_write_failure = error;
      if (quiet_) std::atexit(TellWriteFailure);
    }
  }

 private:
  std::filesystem::path dir_;
  bool quiet_;  // a terminal owns the screen: failures are told when the program has ended
  int count_ = 0;
  std::string next_name_;
};

ScreenPages::ScreenPages(const Options& options, Terminal* terminal) {
  std::unique_ptr<PngPageWriter> files;
  if (!options.pages_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.pages_dir, ec);
    files = std::make_unique<PngPageWriter>(options.pages_dir, terminal != nullptr);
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

void ScreenPages::Next(std::string_view name, std::string_view title) {
  if (files_) files_->Name(name);
  if (screen_) screen_->SetCaption(PageCaption{std::string(title), std::string(PROMPT)});
}
