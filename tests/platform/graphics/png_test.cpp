// PNG pages: read back with libpng, they have the page's size, palette and pixels; a write
// that cannot be done leaves no file behind.
#include "platform/graphics/png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class PngTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("isolyn_png_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

/// A drawn page of the adapter: a frame and a text in its largest colour, a line in colour 1.
FrameBuffer drawnpage(Adapter adapter) {
  MemoryGraphics g(adapter);
  int d = DETECT, m = 0;
  g.InitGraph(d, m);
  g.Rectangle(0, 0, g.GetMaxX(), g.GetMaxY());
  g.OutTextXY(10, 10, "Hour 1");
  g.SetColor(1);
  g.Line(20, 30, 200, 150);
  return g.Page();
}

/// The image read back as RGB, with its size and whether it is a palette image.
struct Decoded {
  bool ok = false;
  bool colormap = false;
  unsigned colors = 0, width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

Decoded decode(const std::string& path) {
  Decoded out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  out.colormap = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  out.colors = image.colormap_entries;
  out.width = image.width;
  out.height = image.height;
  image.format = PNG_FORMAT_RGB;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  out.ok = png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
  return out;
}

TEST_F(PngTest, PagesReadBackInTheAdaptersSizeAndColours) {
  for (Adapter a : {Adapter::Vga, Adapter::Ega, Adapter::Cga, Adapter::Cga320, Adapter::Herc}) {
    FrameBuffer page = drawnpage(a);
    std::string path = (dir_ / "page.png").string(), error;
    ASSERT_TRUE(WritePng(page, path, error)) << error;
    Decoded img = decode(path);
    ASSERT_TRUE(img.ok) << page.width;
    EXPECT_TRUE(img.colormap);
    EXPECT_EQ(img.colors, page.palette.size());
    EXPECT_EQ(img.width, static_cast<unsigned>(page.width));
    EXPECT_EQ(img.height, static_cast<unsigned>(page.height));
    int wrong = 0;
    for (int y = 0; y < page.height; ++y) {
      for (int x = 0; x < page.width; ++x) {
        const Rgb& want = page.palette[page.At(x, y)];
        const std::uint8_t* got = &img.rgb[3 * (static_cast<std::size_t>(y) * page.width + x)];
        wrong += got[0] != want.r || got[1] != want.g || got[2] != want.b;
      }
    }
    EXPECT_EQ(wrong, 0) << page.width << " x " << page.height;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1)
      << "no temporary file is left";
}

TEST_F(PngTest, InMemoryEncodingMatchesTheFile) {
  FrameBuffer page = drawnpage(Adapter::Vga);
  std::vector<std::uint8_t> bytes;
  std::string error, path = (dir_ / "a.png").string();
  ASSERT_TRUE(EncodePng(page, bytes, error)) << error;
  ASSERT_TRUE(WritePng(page, path, error)) << error;
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes, file);
  const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_TRUE(std::equal(signature, signature + 8, bytes.begin()));
}

TEST_F(PngTest, FailuresNameTheFileAndLeaveNothingBehind) {
  std::string error;
  FrameBuffer page = drawnpage(Adapter::Cga);
  std::string missing = (dir_ / "no" / "such" / "dir.png").string();
  EXPECT_FALSE(WritePng(page, missing, error));
  EXPECT_NE(error.find(missing), std::string::npos) << error;

  fs::create_directory(dir_ / "taken.png");  // a directory where the file should go
  std::string taken = (dir_ / "taken.png").string();
  EXPECT_FALSE(WritePng(page, taken, error));
  EXPECT_NE(error.find("taken.png"), std::string::npos) << error;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1);

  FrameBuffer empty;
  std::vector<std::uint8_t> bytes;
  EXPECT_FALSE(EncodePng(empty, bytes, error));
  FrameBuffer bad = page;
  bad.pixels[5] = 7;  // beyond a two-colour palette
  EXPECT_FALSE(EncodePng(bad, bytes, error));
  EXPECT_EQ(error, "page holds a colour outside its palette");
}

}  // namespace
