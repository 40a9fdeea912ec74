// PNG pages: read back with libpng, they have the page's size, palette, pixels and pixel
// shape; a write that cannot be done leaves no file behind.
#include "platform/graphics/png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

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

/// The pixel shape the file gives: pixels per unit along x and y, and the unit.
struct Phys {
  bool present = false;
  png_uint_32 x = 0, y = 0;
  int unit = -1;
};

Phys readphys(const std::string& path) {
  Phys out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(reader);
  if (setjmp(png_jmpbuf(reader)) == 0) {
    png_init_io(reader, f);
    png_read_info(reader, info);
    out.present = png_get_pHYs(reader, info, &out.x, &out.y, &out.unit) != 0;
  }
  png_destroy_read_struct(&reader, &info, nullptr);
  std::fclose(f);
  return out;
}

TEST_F(PngTest, PagesCarryTheirScreensPixelShape) {
  // x and y pixels per unit: a page fills a 4:3 screen, so width / x : height / y = 4 : 3.
  struct Case {
    Adapter adapter;
    png_uint_32 x, y;
  };
  const Case cases[] = {{Adapter::Vga, 1, 1},
                        {Adapter::Ega, 48, 35},
                        {Adapter::Cga, 12, 5},
                        {Adapter::Cga320, 6, 5},
                        {Adapter::Herc, 45, 29}};
  for (const Case& c : cases) {
    FrameBuffer page = drawnpage(c.adapter);
    std::string path = (dir_ / "page.png").string(), error;
    ASSERT_TRUE(WritePng(page, path, error)) << error;
    Phys phys = readphys(path);
    ASSERT_TRUE(phys.present) << page.width << " x " << page.height;
    EXPECT_EQ(phys.x, c.x) << page.width << " x " << page.height;
    EXPECT_EQ(phys.y, c.y) << page.width << " x " << page.height;
    EXPECT_EQ(phys.unit, PNG_RESOLUTION_UNKNOWN) << "the aspect only";
    EXPECT_EQ(3ull * page.width * phys.y, 4ull * page.height * phys.x);
  }
}

TEST_F(PngTest, EveryDepthPacksRowsOfAnyWidth) {
  // 2, 4, 16 and 256 colours give 1, 2, 4 and 8 bits a pixel; widths that leave part of the
  // last byte of a row, and rows of background with a pixel here and there.
  std::mt19937 rng(5);
  for (std::size_t colors : {2u, 3u, 4u, 16u, 200u}) {
    for (int width : {1, 7, 8, 9, 13, 64, 67}) {
      FrameBuffer page;
      page.width = width;
      page.height = 5;
      for (std::size_t c = 0; c < colors; ++c)
        page.palette.push_back({static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(255 - c),
                                static_cast<std::uint8_t>(c * 7)});
      page.pixels.resize(static_cast<std::size_t>(width) * 5);
      for (std::size_t i = 0; i < page.pixels.size(); ++i)
        page.pixels[i] =
            static_cast<std::uint8_t>(i / width == 2 && rng() % 4 != 0 ? 0 : rng() % colors);
      std::string path = (dir_ / "small.png").string(), error;
      ASSERT_TRUE(WritePng(page, path, error)) << error;
      Decoded img = decode(path);
      ASSERT_TRUE(img.ok) << colors << " colours, " << width;
      int wrong = 0;
      for (std::size_t i = 0; i < page.pixels.size(); ++i) {
        const Rgb& want = page.palette[page.pixels[i]];
        wrong += img.rgb[3 * i] != want.r || img.rgb[3 * i + 1] != want.g ||
                 img.rgb[3 * i + 2] != want.b;
      }
      EXPECT_EQ(wrong, 0) << colors << " colours, " << width << " wide";
    }
  }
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
  for (int wrong : {2, 7, 255}) {  // beyond a two-colour palette
    bad.pixels[5] = static_cast<std::uint8_t>(wrong);
    EXPECT_FALSE(EncodePng(bad, bytes, error)) << wrong;
    EXPECT_EQ(error, "page holds a colour outside its palette");
  }
  FrameBuffer three = page;  // colours 0..2: the bytes' OR, 3, is no proof of a bad page
  three.palette.push_back({1, 2, 3});
  three.pixels[5] = 1;
  three.pixels[6] = 2;
  EXPECT_TRUE(EncodePng(three, bytes, error)) << error;
  three.pixels[7] = 3;
  EXPECT_FALSE(EncodePng(three, bytes, error));
}

}  // namespace
