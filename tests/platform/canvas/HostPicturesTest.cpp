/*
 * Runs the picture decoding and SVG rendering entry points on small generated inputs and checks
 * the resulting size, pixels and failure results. Width and height are in-out arguments: the
 * request goes in and the actual size comes back. The two routes treat requests differently: PNG
 * files keep their aspect inside the request, SVG files cover it and are cropped, and SVG data is
 * fitted and centred in it. They also fail differently, since file decoding zeroes the size while
 * SVG data rendering leaves it as requested.
 */
#include "canvas/HostPictures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "support/TempFolder.h"

namespace {

struct Rgba {
  int r, g, b, a;
};

// Owns one returned pixel buffer and releases it at scope end, also when a failed call left it
// null. A copy would release the same buffer again, so the helpers fill a Picture by reference.
class Picture {
 public:
  ~Picture() { canvas::ZTReleaseImagePixels(pixels); }
  Rgba At(int x, int y) const {
    // Rows are tightly packed at four bytes a pixel. In a 400 x 200 picture, (399, 199) starts at
    // (199 * 400 + 399) * 4 = 319996, the last pixel of 320000 bytes. The cast to size_t comes
    // before the multiplication, so the offset is not computed in int.
    const auto* p = static_cast<const uint8_t*>(pixels) + (static_cast<size_t>(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  int width = 0;
  int height = 0;
  void* pixels = nullptr;
};

::testing::AssertionResult Near(const Rgba& got, const Rgba& want, int tolerance) {
  // The tolerance applies to each channel separately, not to a summed difference.
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.r << "," << got.g << "," << got.b << "," << got.a
                                       << ") want (" << want.r << "," << want.g << "," << want.b << "," << want.a
                                       << ")";
}

// Puts the request into the picture's own size fields, which the decoder then overwrites, so a
// test reads the outcome from the same fields.
void Decode(const std::string& path, int width, int height, Picture& picture) {
  picture.width = width;
  picture.height = height;
  canvas::ZTDecodeImageFile(path.c_str(), &picture.width, &picture.height, &picture.pixels);
}

// Passes the SVG as bytes with an explicit length; size and buffer come back through the picture
// as in Decode.
void Render(const std::string& svg, int width, int height, Picture& picture) {
  picture.width = width;
  picture.height = height;
  canvas::ZTRenderSVGData(svg.data(), svg.size(), &picture.width, &picture.height, &picture.pixels);
}

// 400 x 200: the left half opaque red, the right half blue at alpha 128.
std::string WritePng(const TempFolder& folder) {
  cv::Mat image(200, 400, CV_8UC4, cv::Scalar(0, 0, 255, 255));  // BGRA
  // OpenCV takes this colour as blue, green, red, alpha and the PNG stores it unpremultiplied, so
  // the file holds blue 255 with alpha 128.
  image(cv::Rect(200, 0, 200, 200)).setTo(cv::Scalar(255, 0, 0, 128));
  const std::string path = folder / "halves.png";
  cv::imwrite(path, image);
  return path;
}

TEST(HostPicturesTest, PngSizesFollowTheRequestKeepingTheAspect) {
  TempFolder folder;
  const std::string path = WritePng(folder);
  // The smaller of the two scales wins: 800 x 100 gives min(800/400, 100/200) = 0.5, hence 200 x
  // 100. A zero or negative side sets no limit, and with neither side given the natural size
  // stays. 800 x 800 shows that pictures are enlarged too.
  struct Case {
    int requestW, requestH, wantW, wantH;
  } cases[] = {{100, 100, 100, 50}, {0, 100, 200, 100}, {0, 0, 400, 200}, {100, 0, 100, 50},
               {-5, -5, 400, 200}, {800, 100, 200, 100}, {800, 800, 800, 400}};
  for (const Case& c : cases) {
    Picture picture;
    Decode(path, c.requestW, c.requestH, picture);
    ASSERT_NE(picture.pixels, nullptr) << c.requestW << "x" << c.requestH;
    EXPECT_EQ(picture.width, c.wantW) << c.requestW << "x" << c.requestH;
    EXPECT_EQ(picture.height, c.wantH) << c.requestW << "x" << c.requestH;
  }
}

TEST(HostPicturesTest, PngPixelsAreRgbaPremultipliedRowsTopFirst) {
  TempFolder folder;
  Picture full;
  Decode(WritePng(folder), 0, 0, full);
  ASSERT_NE(full.pixels, nullptr);
  EXPECT_TRUE(Near(full.At(0, 0), {255, 0, 0, 255}, 0));
  // Premultiplying gives 255 * 128 / 255 = 128 for blue, while alpha stays 128.
  EXPECT_TRUE(Near(full.At(399, 199), {0, 0, 128, 128}, 0));

  // A 16-bit grey picture, dark at the top and light at the bottom.
  cv::Mat grey(20, 10, CV_16UC1, cv::Scalar(0));
  // Full 16-bit white must come out as 255, and the single grey channel must spread to red, green
  // and blue with opaque alpha.
  grey.rowRange(10, 20).setTo(cv::Scalar(65535));
  const std::string greyPath = folder / "grey.png";
  cv::imwrite(greyPath, grey);
  Picture greyPicture;
  Decode(greyPath, 0, 0, greyPicture);
  ASSERT_NE(greyPicture.pixels, nullptr);
  EXPECT_TRUE(Near(greyPicture.At(5, 0), {0, 0, 0, 255}, 0));
  EXPECT_TRUE(Near(greyPicture.At(5, 19), {255, 255, 255, 255}, 0));

  // Scaled down, each half keeps its colour away from the seam.
  Picture small;
  // The result is 100 x 50 with the seam at x 50, so columns 10 and 90 lie well clear of blended
  // pixels.
  Decode(WritePng(folder), 100, 100, small);
  ASSERT_NE(small.pixels, nullptr);
  EXPECT_TRUE(Near(small.At(10, 25), {255, 0, 0, 255}, 1));
  EXPECT_TRUE(Near(small.At(90, 25), {0, 0, 128, 128}, 1));
}

TEST(HostPicturesTest, WhatIsNoPictureFileFailsWithNoSize) {
  TempFolder folder;
  const std::string text = folder / "notes.png";
  std::ofstream(text) << "not a picture";
  const std::string badSvg = folder / "broken.svg";
  std::ofstream(badSvg) << "<svg";
  // Covers a folder, a missing file, text under a picture's extension and an unfinished SVG. The
  // request of 100 x 100 must be reset to zero, not left in place.
  for (const std::string& path : {folder.Path(), folder / "missing.png", text, badSvg}) {
    Picture picture;
    Decode(path, 100, 100, picture);
    EXPECT_EQ(picture.pixels, nullptr) << path;
    EXPECT_EQ(picture.width, 0) << path;
    EXPECT_EQ(picture.height, 0) << path;
  }
  int width = 10, height = 10;
  // A non-null start value shows that the call itself writes null. It is held in a plain variable,
  // because a Picture would hand it to the release function if it stayed.
  void* pixels = reinterpret_cast<void*>(1);
  canvas::ZTDecodeImageFile(nullptr, &width, &height, &pixels);
  EXPECT_EQ(pixels, nullptr);
  EXPECT_EQ(width, 0);
}

const char kSquareSvg[] =
    "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100' viewBox='0 0 100 100'>"
    "<rect width='100' height='50' fill='#ff0000'/><rect y='50' width='100' height='50' fill='#0000ff' "
    "fill-opacity='0.5'/></svg>";

TEST(HostPicturesTest, SvgDataIsFittedAndCentredInTheRequestedSize) {
  Picture picture;
  // The scale is min(100/100, 50/100) = 0.5, leaving (100 - 50) / 2 = 25 transparent columns on
  // each side.
  Render(kSquareSvg, 100, 50, picture);
  ASSERT_NE(picture.pixels, nullptr);
  EXPECT_EQ(picture.width, 100);
  EXPECT_EQ(picture.height, 50);
  // A 50 x 50 square from x 25 to 74: red on top, half-transparent blue below.
  EXPECT_TRUE(Near(picture.At(24, 10), {0, 0, 0, 0}, 0));
  EXPECT_TRUE(Near(picture.At(25, 10), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(Near(picture.At(74, 10), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(Near(picture.At(75, 10), {0, 0, 0, 0}, 0));
  // Row 40 is below the colour change at row 25. Half opacity gives 127.5 of 255, so a tolerance
  // of 1 accepts either rounding.
  EXPECT_TRUE(Near(picture.At(50, 40), {0, 0, 128, 128}, 1));
  EXPECT_TRUE(Near(picture.At(90, 40), {0, 0, 0, 0}, 0));
}

TEST(HostPicturesTest, SvgDataThatCannotBeDrawnLeavesTheSizeAndNoBuffer) {
  struct Case {
    std::string data;
    int width, height;
  } cases[] = {{kSquareSvg, 0, 50}, {kSquareSvg, 50, 0}, {"<svg", 50, 50}, {"", 50, 50}};
  for (const Case& c : cases) {
    Picture picture;
    Render(c.data, c.width, c.height, picture);
    EXPECT_EQ(picture.pixels, nullptr) << c.data;
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
  }
}

TEST(HostPicturesTest, SvgFilesCoverTheRequestedSize) {
  TempFolder folder;
  const std::string path = folder / "square.svg";
  std::ofstream(path) << kSquareSvg;

  Picture natural;
  Decode(path, 100, 100, natural);
  ASSERT_NE(natural.pixels, nullptr);
  EXPECT_EQ(natural.width, 100);
  EXPECT_EQ(natural.height, 100);
  EXPECT_TRUE(Near(natural.At(0, 0), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(Near(natural.At(99, 99), {0, 0, 128, 128}, 1));

  // 100 x 50 cuts 25 rows from the top and the bottom.
  Picture cut;
  // The scale is the larger one, max(100/100, 50/100) = 1, so nothing shrinks. Row 24 of the
  // result is row 49 of the square, its last red one, and row 25 is its first blue one.
  Decode(path, 100, 50, cut);
  ASSERT_NE(cut.pixels, nullptr);
  EXPECT_EQ(cut.width, 100);
  EXPECT_EQ(cut.height, 50);
  EXPECT_TRUE(Near(cut.At(0, 0), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(Near(cut.At(99, 24), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(Near(cut.At(0, 25), {0, 0, 128, 128}, 1));
  EXPECT_TRUE(Near(cut.At(99, 49), {0, 0, 128, 128}, 1));

  // No size asked: the picture's own.
  Picture own;
  Decode(path, 0, 0, own);
  ASSERT_NE(own.pixels, nullptr);
  EXPECT_EQ(own.width, 100);
  EXPECT_EQ(own.height, 100);
}

}  // namespace
