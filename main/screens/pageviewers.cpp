// Page viewers: the terminal picture, the --pages PNG files, or both.
#include "main/screens/pageviewers.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/terminal/pictureviewer.h"
#include "platform/graphics/png.h"
#include "platform/terminal/terminal.h"

namespace {

thread_local std::string g_next_name;
std::string g_write_failure;  // the first page that could not be written, told at exit

void TellWriteFailure() {
  if (!g_write_failure.empty()) std::fprintf(stderr, "isolyn: %s\n", g_write_failure.c_str());
}

/// Writes every page shown as DIR/NAME.png, NAME given by SetNextPageName.
class PngPageWriter : public PageViewer {
 public:
  PngPageWriter(std::filesystem::path dir, bool quiet) : dir_(std::move(dir)), quiet_(quiet) {}

  void Show(const FrameBuffer& page) override {
    ++count_;
    std::string name = g_next_name;
    g_next_name.clear();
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
};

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

std::unique_ptr<PageViewer> MakePageViewer(const Options& options, Terminal* terminal) {
  std::unique_ptr<PageViewer> files;
  if (!options.pages_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.pages_dir, ec);
    files = std::make_unique<PngPageWriter>(options.pages_dir, terminal != nullptr);
  }
  if (terminal == nullptr) return files;
  auto screen =
      std::make_unique<PictureViewer>(*terminal, ChooseProtocol(options.graphics, *terminal));
  if (!files) return screen;
  return std::make_unique<BothViewers>(std::move(screen), std::move(files));
}

void SetNextPageName(std::string_view name) {
  g_next_name = name;
}
