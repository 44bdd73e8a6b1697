// The host image decoders: delivered sizes for the requested ones, SVG placement, and the refusals
// that keep a plug-in's request from allocating without bound.

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <string>

#include "others/ZTHostImageDecoders.h"
#include "support/TempFolder.h"

namespace {

// One decoding with its request: width and height go in as the wanted size and come back as the
// delivered one. The pixels are given back on destruction, including the null a refusal leaves.
struct Decoded {
  int width;
  int height;
  void* pixels;
  ~Decoded() { ZTReleaseImagePixels(pixels); }
  // Rows are packed without padding, 4 bytes a pixel: in a 400-wide picture (10, 10) is at byte
  // (10 * 400 + 10) * 4 = 16040. Needs non-null pixels.
  const unsigned char* At(int x, int y) const { return static_cast<unsigned char*>(pixels) + (y * width + x) * 4; }
};

Decoded DecodeFile(const std::string& path, int width, int height) {
  Decoded out{width, height, nullptr};
  ZTDecodeImageFile(path.c_str(), &out.width, &out.height, &out.pixels);
  return out;
}

// Opaque all over with a natural size of 40 x 40, so a transparent pixel in a result can only be
// space around the drawing.
const char* kSquareSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><rect width="40" height="40" fill="#ff0000"/></svg>)";

TEST(ZTHostImageDecodersTest, RasterPicturesKeepTheirAspectInsideTheRequest) {
  TempFolder folder;
  QImage picture(400, 200, QImage::Format_RGB32);
  picture.fill(QColor(0, 0, 255));
  const std::string path = folder / "p.png";
  ASSERT_TRUE(picture.save(QString::fromStdString(path)));
  struct Case {
    int rw, rh, w, h;
  };
  // A zero side is free and follows from the other: the picture is 2:1, so 0 x 100 gives 200 x
  // 100. Two zeros keep the natural size, and a full box of 100 x 100 is limited by its width to
  // 100 x 50.
  for (const Case& c : {Case{100, 100, 100, 50}, Case{0, 100, 200, 100}, Case{0, 0, 400, 200}, Case{100, 0, 100, 50}}) {
    Decoded d = DecodeFile(path, c.rw, c.rh);
    ASSERT_TRUE(d.pixels) << c.rw << "x" << c.rh;
    EXPECT_EQ(d.width, c.w);
    EXPECT_EQ(d.height, c.h);
  }
  Decoded d = DecodeFile(path, 0, 0);
  EXPECT_EQ(d.At(10, 10)[2], 255) << "blue is the third byte: RGBA order";
  EXPECT_EQ(d.At(10, 10)[0], 0);
  EXPECT_EQ(d.At(10, 10)[3], 255);
}

TEST(ZTHostImageDecodersTest, FailuresLeaveNoPixelsAndZeroSizes) {
  TempFolder folder;
  // 9000 x 9000 is 324 MB of RGBA: refused from the header, before anything is decoded.
  QImage big(9000, 9000, QImage::Format_Mono);
  // One bit a pixel keeps the test's own picture near 10 MB.
  big.fill(0);
  const std::string bigPath = folder / "big.png";
  ASSERT_TRUE(big.save(QString::fromStdString(bigPath)));
  // Small in itself, 80000 bytes as RGBA, but a requested height of 7000 multiplies its width by
  // 7000 as well.
  QImage strip(20000, 1, QImage::Format_Mono);
  strip.fill(0);
  const std::string wide = folder / "wide.png";
  ASSERT_TRUE(strip.save(QString::fromStdString(wide)));
  // It has a viewBox but no width or height, which is not taken as a natural size even though the
  // request names one.
  const std::string noSize = folder.Write("nosize.SVG", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"/>)");
  const std::string text = folder.Write("notes.txt", "plain text");
  for (const std::string& path : {folder.Path(), text, noSize, folder / "missing.png", bigPath}) {
    // The request is not zero, so the zero sizes below prove that a failure clears them.
    Decoded d = DecodeFile(path, 50, 50);
    EXPECT_EQ(d.pixels, nullptr) << path;
    EXPECT_EQ(d.width, 0) << path;
    EXPECT_EQ(d.height, 0) << path;
  }
  QImage one(1, 1, QImage::Format_RGB32);
  one.fill(0);
  ASSERT_TRUE(one.save(QString::fromStdString(folder / "tiny.png")));
  // At 4 bytes a pixel this is almost 2^64 bytes, more than a signed 64-bit count holds.
  Decoded vast = DecodeFile(folder / "tiny.png", 2147483647, 2147483647);
  EXPECT_EQ(vast.pixels, nullptr) << "2^31 - 1 squared";
  Decoded huge = DecodeFile(wide, 0, 7000);
  EXPECT_EQ(huge.pixels, nullptr) << "scaled to 140000000 x 7000: the size is not cut to 32 bits";
  // The same two files decode at their natural sizes, so the refusals above came from the
  // requested sizes and not from the files.
  Decoded square = DecodeFile(folder / "tiny.png", 0, 0);
  Decoded fine = DecodeFile(wide, 0, 0);
  EXPECT_NE(fine.pixels, nullptr);
  EXPECT_NE(square.pixels, nullptr);
}

TEST(ZTHostImageDecodersTest, SvgFilesInAnyCaseFillTheRequestedSize) {
  TempFolder folder;
  const std::string path = folder.Write("icon.Svg", kSquareSvg);
  Decoded natural = DecodeFile(path, 0, 0);
  ASSERT_TRUE(natural.pixels);
  EXPECT_EQ(natural.width, 40);
  EXPECT_EQ(natural.height, 40);
  EXPECT_EQ(natural.At(20, 20)[0], 255);
  EXPECT_EQ(natural.At(20, 20)[2], 0);
  // Fitting the square into 100 x 50 would give 50 x 50 and leave the corners transparent; a file
  // has to fill the request instead.
  Decoded filled = DecodeFile(path, 100, 50);
  ASSERT_TRUE(filled.pixels);
  EXPECT_EQ(filled.width, 100);
  EXPECT_EQ(filled.height, 50);
  EXPECT_EQ(filled.At(0, 0)[3], 255) << "covering: no transparent border";
  EXPECT_EQ(filled.At(99, 49)[3], 255);
}

// Unlike a file, data is scaled by the smaller ratio: min(100 / 40, 50 / 40) = 1.25 makes the
// square 50 x 50. Centred, it starts at (100 - 50) / 2 = 25 and covers columns 25 to 74, hence the
// probes on both sides of each edge.
TEST(ZTHostImageDecodersTest, SvgDataIsFittedAndCentred) {
  const std::string svg = kSquareSvg;
  int width = 100;
  int height = 50;
  void* pixels = nullptr;
  ZTRenderSVGData(svg.data(), svg.size(), &width, &height, &pixels);
  ASSERT_TRUE(pixels);
  EXPECT_EQ(width, 100);
  EXPECT_EQ(height, 50);
  auto at = [&](int x, int y) { return static_cast<unsigned char*>(pixels) + (y * 100 + x) * 4; };
  EXPECT_EQ(at(24, 25)[3], 0) << "left of the square";
  EXPECT_EQ(at(25, 25)[3], 255);
  EXPECT_EQ(at(25, 25)[0], 255) << "red first";
  EXPECT_EQ(at(25, 25)[2], 0);
  EXPECT_EQ(at(74, 25)[3], 255);
  EXPECT_EQ(at(75, 25)[3], 0) << "right of the square";
  ZTReleaseSVGPixels(pixels);

  struct Refused {
    const char* name;
    std::string data;
    int w, h;
  };
  // 70000 squared is 4.9 billion pixels, which would wrap to about 605 million in 32 bits. The
  // width stays as requested after a refusal here, where the file decoder sets it to zero.
  for (const Refused& c : {Refused{"zero width", svg, 0, 10}, Refused{"over the limit", svg, 70000, 70000},
                           Refused{"no natural size", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4"/>)", 10, 10},
                           Refused{"not SVG", "hello", 10, 10}}) {
    int w = c.w;
    int h = c.h;
    void* out = nullptr;
    ZTRenderSVGData(c.data.data(), c.data.size(), &w, &h, &out);
    EXPECT_EQ(out, nullptr) << c.name;
    EXPECT_EQ(w, c.w) << c.name;
  }
}

}  // namespace
