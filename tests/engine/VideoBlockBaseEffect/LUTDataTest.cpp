/*
 * Writes small LUT files to a temporary folder, loads them and checks the resulting table, edge
 * length, flags and error text. Text cubes and tiled images go through the general loader, while
 * .spi3d, .csp and .3dl files are mostly given straight to the OpenColorIO wrapper and compared
 * with that library's own CPU processor. Tables hold three floats per entry with red varying
 * fastest, and the index arithmetic in the checks relies on that.
 */
#include "VideoBlockBaseEffect/effects/LUT/LUTData.h"

#include <gtest/gtest.h>

#include <OpenColorIO/OpenColorIO.h>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "VideoBlockBaseEffect/effects/LUT/OCIOConfig.h"
#include "engine/OpenGL/GLTestSupport.h"
#include "engine/VideoBlockBaseEffect/LUTTestSupport.h"
#include "fs/FileSystem.h"
#include "support/TempFolder.h"

namespace OCIO = OCIO_NAMESPACE;

namespace {

// The loader fills the object it is given, so the outcome is read from data: a null table with
// loadFailed set means refusal. error may be left null when the message does not matter.
std::shared_ptr<LUTData> Load(const std::string& path, std::string* error = nullptr) {
  auto data = std::make_shared<LUTData>();
  data->identifier = "ID-" + path;
  data->path = path;
  LoadLUTData(data, error);
  return data;
}

}  // namespace

TEST(LUTDataTest, CubeParserAcceptsTheSpecificationAndRefusesWhatItMustNot) {
  TempFolder folder;
  // Each row is 6 characters with its newline, and the cases cut the text by that: substr(0, 12)
  // is two rows, substr(6) drops the first, substr(0, 42) keeps seven of eight.
  const std::string rows2 = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
  struct Case {
    const char* name;
    std::string text;
    bool loads;
    const char* error;  // part of the message of a refused file
  };
  const std::string rows1024 = [] {
    std::string rows;
    for (int i = 0; i < 1024; ++i) rows += "0.5 0.5 0.5\n";
    return rows;
  }();
  // Rows of 27 characters, so a cut by 27 removes exactly one. Seven of them are still long enough
  // to pass the check of file length against row count, so the missing row is only found while
  // reading the table; seven short rows already fail that check.
  std::string padded;
  for (int i = 0; i < 8; ++i) padded += "0.500000 0.500000 0.500000\n";
  // An expected error that starts with a colon gives the line at which reading stopped. The 1-D
  // table is reported at 1025, one size line plus 1024 rows, and the file one row short at 8, its
  // last line. Values too small for a float are accepted, values too large are not.
  const Case cases[] = {
      {"edge 2", "LUT_3D_SIZE 2\n" + rows2, true, ""},
      {"comments and blank lines anywhere", "# c\n\nTITLE \"x\"\n\nLUT_3D_SIZE 2\n# in\n" + rows2.substr(0, 12) +
                                                "\n# mid\n\r\n" + rows2.substr(12),
       true, ""},
      {"domain keywords", "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\nLUT_3D_SIZE 2\n" + rows2, true, ""},
      {"extra rows ignored", "LUT_3D_SIZE 2\n" + rows2 + "0.5 0.5 0.5\n", true, ""},
      {"table row starting with a dot", "LUT_3D_SIZE 2\n.0 0 0\n" + rows2.substr(6), true, ""},
      {"size 1", "LUT_3D_SIZE 1\n0 0 0\n", false, ":1: LUT_3D_SIZE must lie in 2..256"},
      {"size 257", "LUT_3D_SIZE 257\n" + rows2, false, ":1: LUT_3D_SIZE must lie in 2..256"},
      {"blank-only line", "LUT_3D_SIZE 2\n  \n" + rows2, false, ":2: unexpected line"},
      {"equal domain", "DOMAIN_MAX 1 1 0\nLUT_3D_SIZE 2\n" + rows2, false, "DOMAIN_MIN must be below DOMAIN_MAX"},
      {"unquoted title", "TITLE x\nLUT_3D_SIZE 2\n" + rows2, false, ":1: TITLE must be quoted"},
      {"second title", "TITLE \"a\"\nTITLE \"b\"\nLUT_3D_SIZE 2\n" + rows2, false, ":2: unknown or repeated"},
      {"1-D table", "LUT_1D_SIZE 1024\n" + rows1024, false, ":1025: 1-D LUTs are not supported"},
      {"both sizes", "LUT_1D_SIZE 2\nLUT_3D_SIZE 2\n" + rows2, false, ":2: a second table size"},
      {"unknown keyword", "LUT_3D_INPUT_RANGE 0 1\nLUT_3D_SIZE 2\n" + rows2, false, ":1: unknown or repeated keyword"},
      {"row starting with a letter", "LUT_3D_SIZE 2\na 0 0\n", false, ":2: unknown or repeated keyword a"},
      {"too few rows", "LUT_3D_SIZE 2\n" + padded.substr(0, padded.size() - 27), false, ":8: unexpected end of file in the table"},
      {"rows too short for the file", "LUT_3D_SIZE 2\n" + rows2.substr(0, 42), false, "too short for 8 table rows"},
      {"no size", "0 0 0\n", false, "no LUT_3D_SIZE"},
      {"subnormal value", "LUT_3D_SIZE 2\n1e-40 0 0\n" + padded.substr(27), true, ""},
      {"value underflowing to 0", "LUT_3D_SIZE 2\n0 -1e-60 0\n" + padded.substr(27), true, ""},
      {"nan", "LUT_3D_SIZE 2\n0 nan 0\n" + padded.substr(27), false, ":2: a value is not a finite number"},
      {"overflowing value", "LUT_3D_SIZE 2\n0 0 1e40\n" + padded.substr(27), false, ":2: a value is not a finite number"},
      {"short row", "LUT_3D_SIZE 2\n0 0\n" + padded.substr(27), false, ":2: expected 3 numbers"},
      // 256^3 rows cannot fit in a few bytes: refused before the table is allocated.
      {"table larger than the file", "LUT_3D_SIZE 256\n0 0 0\n", false, "too short for 16777216 table rows"},
  };
  // All cases reuse one path, so each load must read the file afresh.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.Path() + "/t.cube";
    luttest::WriteText(path, c.text);
    std::string error;
    auto data = Load(path, &error);
    EXPECT_EQ(data->table != nullptr, c.loads) << error;
    EXPECT_EQ(data->loadFailed, !c.loads);
    if (c.loads) {
      EXPECT_EQ(data->size, 2);
      EXPECT_FALSE(data->isImage || data->isOCIO);
    } else {
      // A refusal has to name the file as well as the reason.
      EXPECT_NE(error.find(path), std::string::npos) << error;
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

TEST(LUTDataTest, CubeValuesAreClampedToTheDomainAndStoredRedFastest) {
  TempFolder folder;
  const std::string path = folder.Path() + "/t.cube";
  // The first row leaves 0..1 on both sides: 1.5 must be stored as 1, -0.2 as 0, and 0.5
  // unchanged.
  luttest::WriteText(path, "LUT_3D_SIZE 2\n1.5 -0.2 0.5\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n0.1 0.2 0.3\n");
  auto data = Load(path);
  ASSERT_NE(data->table, nullptr);
  const std::vector<float> first(data->table.get(), data->table.get() + 6);
  EXPECT_EQ(first, (std::vector<float>{1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.0f}));
  // With red fastest, entry r + 2 * (g + 2 * b) is 7 for the white corner, the last row of the
  // file; its blue value is float 23.
  EXPECT_FLOAT_EQ(data->table[7 * 3 + 2], 0.3f);
}

TEST(LUTDataTest, FilesOverTheSizeLimitAreRefusedUnread) {
  TempFolder folder;
  const std::string path = folder.Path() + "/big.cube";
  { std::ofstream(path).close(); }
  // Extends the empty file to one byte over the limit without writing its contents.
  ASSERT_EQ(truncate(path.c_str(), kMaxLUTFileBytes + 1), 0);
  std::string error;
  EXPECT_EQ(Load(path, &error)->table, nullptr);
  EXPECT_NE(error.find("larger than 512 MiB"), std::string::npos) << error;
}

TEST(LUTDataTest, ImageLUTsNeedASquareOfTiles) {
  luttest::InstallServices();
  TempFolder folder;
  struct Case {
    int width, height, edge;
  };
  // 16x16 holds 4 tiles of 8x8 texels... only when N = 4 is the tile side: 8 = 4 * sqrt(4).
  const Case cases[] = {{8, 8, 4}, {64, 64, 16}, {512, 512, 64}, {256, 16, 0}, {100, 100, 0}, {2, 4, 0}, {27, 27, 9}};
  // An edge N needs a square image with a side of N * sqrt(N): 64 = 16 * 4, 512 = 64 * 8, 27 = 9 *
  // 3. 256x16 has the 4096 texels of N = 16 but is not square, and the 10000 texels of 100x100 are
  // no cube; an edge of 0 stands for refusal.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    cv::Mat image(c.height, c.width, CV_8UC3);
    // Vec3b is in BGR order, so the pixel at x = 1, y = 0 has blue 0, green 1 and red 7, and the
    // table must give it back as red 7, green 1, blue 0.
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) image.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(y), uint8_t(x), 7);
    }
    const std::string path = folder.Path() + "/lut.png";
    ASSERT_TRUE(cv::imwrite(path, image));
    auto data = Load(path);
    EXPECT_EQ(data->size, c.edge);
    EXPECT_EQ(data->table != nullptr, c.edge != 0);
    if (!data->table) continue;
    EXPECT_TRUE(data->isImage);
    // Pixel (x = 1, y = 0) is entry 1: R = x, G = y, B = the constant (OpenCV writes BGR).
    EXPECT_FLOAT_EQ(data->table[3 + 0], 7 / 255.0f);
    EXPECT_FLOAT_EQ(data->table[3 + 1], 1 / 255.0f);
    EXPECT_FLOAT_EQ(data->table[3 + 2], 0.0f);
  }
}

// .csp, .spi3d and .3dl files give OpenColorIO's CPU result at the table's inputs.
TEST(LUTDataTest, OpenColorIOFormatsMatchItsCPUProcessor) {
  TempFolder folder;
  // Output red follows green and output green follows red, so a reader that mixes up the axes or
  // the row order cannot match by chance.
  auto f = [](double r, double g, double b, double* out) {
    out[0] = 0.2 + 0.6 * g;
    out[1] = r * r;
    out[2] = 1.0 - 0.5 * b;
  };
  std::string spi = "SPILUT 1.0\n3 3\n2 2 2\n";
  std::string csp = "CSPLUTV100\n3D\n\n2\n0.0 1.0\n0.0 1.0\n2\n0.0 1.0\n0.0 1.0\n2\n0.0 1.0\n0.0 1.0\n\n2 2 2\n";
  char row[128];
  // Red runs in the innermost loop because .csp rows carry no indices and are placed by their
  // order. The .spi3d rows state their own indices.
  for (int b = 0; b < 2; ++b)
    for (int g = 0; g < 2; ++g)
      for (int r = 0; r < 2; ++r) {
        double o[3];
        f(r, g, b, o);
        std::snprintf(row, sizeof(row), "%d %d %d %f %f %f\n", r, g, b, o[0], o[1], o[2]);
        spi += row;
        std::snprintf(row, sizeof(row), "%f %f %f\n", o[0], o[1], o[2]);
        csp += row;
      }
  // .3dl: a shaper line of N > 3 input codes (10 bits), then N^3 integer rows (12 bits), blue
  // fastest; OpenColorIO takes a line of three numbers for a table row, so N = 2 cannot be written.
  std::string threeDl;
  const int n3dl = 17;
  // Spreads 17 codes evenly over 0..1023: 0, 64, 128 and so on up to 1023.
  for (int i = 0; i < n3dl; ++i) threeDl += std::to_string(std::lround(i * 1023.0 / (n3dl - 1))) + (i + 1 < n3dl ? " " : "\n");
  for (int r = 0; r < n3dl; ++r)
    for (int g = 0; g < n3dl; ++g)
      for (int b = 0; b < n3dl; ++b) {
        double o[3];
        f(r / double(n3dl - 1), g / double(n3dl - 1), b / double(n3dl - 1), o);
        std::snprintf(row, sizeof(row), "%ld %ld %ld\n", std::lround(o[0] * 4095), std::lround(o[1] * 4095),
                      std::lround(o[2] * 4095));
        threeDl += row;
      }
  // One config serves all three files, which therefore need different names.
  OCIOConfig config(BundlePath() + "/opencolor/config.ocio");
  ASSERT_TRUE(config.HasConfig());
  for (const auto& [name, text] :
       {std::pair<std::string, std::string>{"a.spi3d", spi}, {"b.csp", csp}, {"c.3dl", threeDl}}) {
    SCOPED_TRACE(name);
    const std::string path = folder.Path() + "/" + name;
    luttest::WriteText(path, text);
    // Captured so that a missing table can be reported with the last logged line.
    LogCapture log;
    std::unique_ptr<float[]> table = config.UpdateOCIOGLState(name, path);
    ASSERT_NE(table, nullptr) << (log.Lines().empty() ? std::string() : log.Lines().back().text);

    // The reference reads the same file through a raw config, so the rounding of the written
    // numbers affects both sides alike.
    OCIO::FileTransformRcPtr transform = OCIO::FileTransform::Create();
    transform->setSrc(path.c_str());
    transform->setInterpolation(OCIO::INTERP_LINEAR);
    OCIO::ConstCPUProcessorRcPtr cpu =
        OCIO::Config::CreateRaw()->getProcessor(transform)->getDefaultCPUProcessor();
    double worst = 0.0;
    for (int i : {0, 5, 9, 13, 17, 26, 31}) {
      for (int j : {0, 11, 31}) {
        // The 32 grid points span -0.125 to 1.125, so inputs outside 0..1 are compared too. Blue
        // runs against red: i = 0 pairs red -0.125 with blue 1.125.
        const float v[3] = {1.25f * i / 31 - 0.125f, 1.25f * j / 31 - 0.125f, 1.25f * (31 - i) / 31 - 0.125f};
        // applyRGB overwrites its argument, so it works on a copy.
        float expected[3] = {v[0], v[1], v[2]};
        cpu->applyRGB(expected);
        // For i = 5 and j = 11, blue is at 26 and the entry is 5 + 32 * (11 + 32 * 26) = 26981,
        // its first float at 80943.
        const size_t index = (size_t(i) + 32 * (size_t(j) + 32 * size_t(31 - i))) * 3;
        for (int c = 0; c < 3; ++c) worst = std::max(worst, double(std::fabs(table[index + c] - expected[c])));
      }
    }
    EXPECT_LT(worst, 1e-4);
  }
  // A name is added once: a second file under it gives the first file's table.
  const std::string other = folder.Path() + "/other.spi3d";
  // This table is 1 everywhere, so taking it by mistake would show in the red channel, which is
  // 0.2 at the start of the first table.
  luttest::WriteText(other, "SPILUT 1.0\n3 3\n2 2 2\n0 0 0 1 1 1\n1 0 0 1 1 1\n0 1 0 1 1 1\n1 1 0 1 1 1\n"
                            "0 0 1 1 1 1\n1 0 1 1 1 1\n0 1 1 1 1 1\n1 1 1 1 1 1\n");
  auto first = config.UpdateOCIOGLState("a.spi3d", folder.Path() + "/a.spi3d");
  auto again = config.UpdateOCIOGLState("a.spi3d", other);
  ASSERT_TRUE(first && again);
  // 96 floats are 32 entries, one full run along red.
  EXPECT_EQ(std::vector<float>(first.get(), first.get() + 96), std::vector<float>(again.get(), again.get() + 96));
}

TEST(LUTDataTest, UnreadableOpenColorIOFilesLogOneWarningEachAndGiveNoTable) {
  TempFolder folder;
  // Installed before either config is built, because the constructor of the second one logs its
  // failure.
  LogCapture log;
  const std::string path = folder.Path() + "/broken.3dl";
  luttest::WriteText(path, "this is no LUT\n");
  OCIOConfig config(BundlePath() + "/opencolor/config.ocio");
  EXPECT_EQ(config.UpdateOCIOGLState("broken", path), nullptr);
  // The name has already failed once. Asking again must fail and warn again, not answer silently.
  EXPECT_EQ(config.UpdateOCIOGLState("broken", path), nullptr);
  int warnings = 0;
  for (const auto& line : log.Lines()) warnings += line.level == LOG_WARN && line.text.find("UpdateOCIOGLState:") == 0;
  EXPECT_EQ(warnings, 2);
  // Through the reader: an OpenColorIO file of another extension fails without a table.
  EXPECT_EQ(Load(path)->table, nullptr);
  // A config file that does not exist must leave an object that can still be asked for its state.
  OCIOConfig missing(folder.Path() + "/none.ocio");
  EXPECT_FALSE(missing.HasConfig());
  EXPECT_TRUE(log.Contains("OCIOConfig Init failed", LOG_ERR));
}
