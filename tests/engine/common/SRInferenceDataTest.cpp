/*
 * Checks the path of a picture through super resolution: cutting it into overlapping tiles,
 * describing each tile's tensors, and merging the outputs into one frame with ramped seams.
 * CutAndInfer builds a complete tiled frame with a nearest-neighbour model, whose result is known
 * exactly, so the merged picture can be compared with an upscale of the whole. The refusal tests
 * start from valid data, spoil one property, and expect frames without a picture plus a single
 * logged warning. Tensor memory belongs to the caches, so these have to outlive the tile list that
 * points into them.
 */
#include "common/ImageAIEffects/SuperResolution/SRInferenceData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Base/LogSink.h"
#include "Decoder/CVFrame.h"
#include "common/ImageAI/TensorLayoutConversion.h"
#include "common/ImageAI/VideoAICache.h"
#include "common/ImageAIEffects/SuperResolution/SRSplitTileImageAIInferenceData.h"
#include "common/ImageAIEffects/SuperResolution/TileRects.h"

namespace {

// Counts the warnings logged while it lives.
class WarningCount {
 public:
  // The log and its callback are global, so only one instance may live at a time. The count
  // restarts at zero here, which drops what an earlier instance saw. Levels above LOG_WARN count
  // too.
  WarningCount() {
    count() = 0;
    InitLog(LOG_DEBUG, 4096, nullptr);
    SetLogCallback([](void*, int level, const char*, const char*, int, void*) {
      if (level >= LOG_WARN) ++count();
    });
  }
  ~WarningCount() {
    // The callback goes first, so that nothing logged while the log is released reaches the
    // counter.
    SetLogCallback(nullptr);
    ReleaseLog();
  }
  // Static because the log callback is a lambda without captures and has no instance to reach.
  static int& count() {
    static int warnings = 0;
    return warnings;
  }
};

// The seed fixes the content, so a failure can be repeated. The upper bound of the uniform fill is
// exclusive: 256 gives levels 0 to 255.
cv::Mat Picture(int width, int height, int seed) {
  cv::Mat picture(height, width, CV_8UC3);
  cv::RNG random(static_cast<uint64_t>(seed));
  random.fill(picture, cv::RNG::UNIFORM, 0, 256);
  return picture;
}

// Stands in for a nearest-neighbour upscaling model: fills each unit's output tensors from its
// input tensors.
void InferNearest(const std::vector<IImageAIInference::Data>& inputs,
                  const std::vector<IImageAIInference::Data>& outputs, int scale) {
  for (size_t i = 0; i < inputs.size(); ++i) {
    const auto& in = inputs[i];
    // The dims are batch, channels, height, width, so 2 is the height and 3 the width.
    const int h = static_cast<int>(in.dims[2]);
    const int w = static_cast<int>(in.dims[3]);
    cv::Mat image(h, w, CV_8UC3);
    // The conversion truncates. A level divided by 255 in single precision can come back slightly
    // below itself and lose one, so the factor is a little over 255; white gives 255.0001 and
    // still ends at 255.
    chw2hwc_new(3, w, h, static_cast<const float*>(in.data), image.data, 255.0001);
    cv::Mat up;
    // Nearest-neighbour turns each pixel into a block of scale by scale without looking at its
    // neighbours, so tiles scaled one by one agree with the whole picture scaled at once.
    cv::resize(image, up, cv::Size(w * scale, h * scale), 0, 0, cv::INTER_NEAREST);
    // Writes straight into the output buffer, which has to hold 3 * (h * scale) * (w * scale)
    // floats.
    hwc2chw_new(3, up.cols, up.rows, up.data, static_cast<float*>(outputs[i].data), 1.0 / 255.0);
  }
}

// The tensors in list point into the buffers of caches, so the two travel together. The caches are
// held by pointer, which lets the vector grow without moving a tensor that is already in use.
struct TiledFrame {
  std::shared_ptr<SRSplitTileImageAIInferenceDataVec> list = std::make_shared<SRSplitTileImageAIInferenceDataVec>();
  std::vector<std::shared_ptr<VideoAICache>> caches;
};

// Cuts a picture into the tiles of the best layout as the filter does (last column and row moved
// back inside the frame), with a 32-pixel context border in padded mode, and runs the stand-in
// model on every tile.
TiledFrame CutAndInfer(const cv::Mat& picture, const cv::Mat* alpha, int scale, int maxTile, bool padded) {
  const int width = picture.cols;
  const int height = picture.rows;
  // A tenth of the tile, but at least 4, so that the lower bound overlap - 3 stays at 1 or more.
  // Tiles of 64 give 6 and the range 3 to 9; tiles of 48 give 4 and the range 1 to 7.
  const int overlap = std::max(maxTile / 10, 4);
  const auto layouts = generate_tile_rects(width, height, alignStepByScale(scale), maxTile, overlap - 3, overlap + 3,
                                           false, true);
  // GoogleTest's ASSERT macros need a function returning void, so the helpers with a result use
  // EXPECT.
  EXPECT_FALSE(layouts.empty());
  const TileRects& layout = layouts.front();
  std::vector<std::vector<SRTileRect>> grid(layout.countY);
  for (size_t i = 0; i < layout.rects.size(); ++i) {
    SRTileRect r = layout.rects[i];
    // The rectangles are listed row by row: with three columns, index 4 is column 1 of row 1.
    const size_t column = i % layout.countX;
    const size_t row = i / layout.countX;
    // A tile 64 wide in a frame 200 wide moves to x = 136 and ends exactly at the edge. The lower
    // limit of 0 covers a tile wider than the frame. With a single column nothing moves.
    if (layout.countX > 1 && column + 1 == static_cast<size_t>(layout.countX)) r[0] = std::max(0, width - r[2]);
    if (layout.countY > 1 && row + 1 == static_cast<size_t>(layout.countY)) r[1] = std::max(0, height - r[3]);
    grid[row].push_back(r);
  }

  TiledFrame frame;
  frame.list->inputSize = PairF(width, height);
  frame.list->modelScale = scale;
  frame.list->scaledSize = PairF(width * scale, height * scale);
  frame.list->padded = padded;
  const int border = padded ? 32 : 0;
  auto cut = [&](const cv::Mat& source, const SRTileRect& r) {
    cv::Mat framed;
    // Reflection fills what lies outside the frame, as the filter's own tile cutting does.
    cv::copyMakeBorder(source, framed, border, border + r[3], border, border + r[2], cv::BORDER_REFLECT);
    // framed starts border pixels left of and above the source, so the unshifted r[0], r[1]
    // already lands on the tile's context border. The extra r[2] and r[3] on the far sides leave
    // room for a tile that reaches past the frame. clone() drops the row gaps of the view.
    return framed(cv::Rect(r[0], r[1], r[2] + 2 * border, r[3] + 2 * border)).clone();
  };
  for (size_t row = 0; row < grid.size(); ++row) {
    for (size_t column = 0; column < grid[row].size(); ++column) {
      auto unit = std::make_shared<SRSplitTileImageAIInferenceData>();
      const SRTileRect& r = grid[row][column];
      unit->column = column;
      unit->row = row;
      unit->rectX = r[0];
      unit->rectY = r[1];
      unit->rectWidth = r[2];
      unit->rectHeight = r[3];
      // Runs after the whole grid is built, because moving the last column and row back widens
      // their overlap with the tiles before them.
      GetNeighbourOverlaps(static_cast<int32_t>(column), static_cast<int32_t>(row), grid, unit->hasTop,
                           unit->hasRight, unit->hasBottom, unit->hasLeft, unit->topOverlap, unit->rightOverlap,
                           unit->bottomOverlap, unit->leftOverlap);
      // The overlaps were measured in source pixels, while the merge works on the upscaled
      // outputs: 6 pixels become 12 at scale 2. The rectangle itself stays in source pixels.
      unit->topOverlap *= scale;
      unit->rightOverlap *= scale;
      unit->bottomOverlap *= scale;
      unit->leftOverlap *= scale;
      // The tensor includes the context on both sides, so a padded tile of 64 goes in as 128,
      // while rectWidth stays 64.
      const int inWidth = r[2] + 2 * border;
      const int inHeight = r[3] + 2 * border;
      EXPECT_TRUE(CreateSRInferenceData(nullptr, cut(picture, r), scale, inWidth, inHeight, frame.caches,
                                        unit->inputs, unit->outputs));
      InferNearest(unit->inputs, unit->outputs, scale);
      if (alpha) {
        // The alpha tile uses the same rectangle as the colour tile and gets a cache entry of its
        // own, so neither overwrites the other's tensors.
        EXPECT_TRUE(CreateSRInferenceData(nullptr, cut(*alpha, r), scale, inWidth, inHeight, frame.caches,
                                          unit->secondInputs, unit->secondOutputs));
        InferNearest(unit->secondInputs, unit->secondOutputs, scale);
      }
      frame.list->items.push_back(unit);
    }
  }
  return frame;
}

// A converter's picture as top-down RGB; it must be held as the texture takes it, bottom-up
// opaque RGBA.
cv::Mat TopDownRGB(CVFrame& frame) {
  EXPECT_TRUE(frame.IsBottomUp());
  const cv::Mat held = *frame.GetMat();
  EXPECT_EQ(held.type(), CV_8UC4);
  // A failed EXPECT does not stop the function, and extracting channel 3 from a picture with fewer
  // channels would throw.
  if (held.type() != CV_8UC4) return held;
  cv::Mat alpha;
  cv::extractChannel(held, alpha, 3);
  EXPECT_EQ(cv::countNonZero(alpha != 255), 0);
  cv::Mat picture;
  // Flip code 0 reverses the rows only and leaves left and right in place.
  cv::flip(held, picture, 0);
  cv::cvtColor(picture, picture, cv::COLOR_RGBA2RGB);
  return picture;
}

double MaxDifference(const cv::Mat& a, const cv::Mat& b) {
  double max = 0;
  cv::Mat difference;
  cv::absdiff(a, b, difference);
  // reshape(1) lays the channels side by side as one, so the maximum covers all of them. absdiff
  // needs pictures of equal size and type.
  cv::minMaxLoc(difference.reshape(1), nullptr, &max);
  return max;
}

}  // namespace

TEST(SRInferenceData, NeighbourOverlapsOfAGrid) {
  // Columns 0 and 1 share 100 - 90 = 10 pixels, columns 1 and 2 share 190 - 170 = 20, and the rows
  // share 80 - 70 = 10. The unequal columns show when left and right are mixed up.
  const std::vector<std::vector<SRTileRect>> grid{
      {{0, 0, 100, 80}, {90, 0, 100, 80}, {170, 0, 100, 80}},
      {{0, 70, 100, 80}, {90, 70, 100, 80}, {170, 70, 100, 80}},
  };
  struct Case {
    int32_t column, row;
    bool top, right, bottom, left;
    int32_t topOverlap, rightOverlap, bottomOverlap, leftOverlap;
  };
  const Case cases[] = {
      {0, 0, false, true, true, false, 0, 10, 10, 0},
      {1, 0, false, true, true, true, 0, 20, 10, 10},
      {2, 1, true, false, false, true, 10, 0, 0, 20},
  };
  for (const auto& c : cases) {
    // Left uninitialised on purpose of the call: GetNeighbourOverlaps has to write all eight, with
    // false and 0 on a side that has no neighbour.
    bool top, right, bottom, left;
    int32_t t, r, b, l;
    GetNeighbourOverlaps(c.column, c.row, grid, top, right, bottom, left, t, r, b, l);
    EXPECT_EQ(std::make_tuple(top, right, bottom, left), std::make_tuple(c.top, c.right, c.bottom, c.left))
        << c.column << "," << c.row;
    EXPECT_EQ(std::make_tuple(t, r, b, l),
              std::make_tuple(c.topOverlap, c.rightOverlap, c.bottomOverlap, c.leftOverlap))
        << c.column << "," << c.row;
  }
}

TEST(SRInferenceData, InferenceDataDescribesTheTensorsOfOnePass) {
  std::vector<std::shared_ptr<VideoAICache>> caches;
  std::vector<IImageAIInference::Data> inputs;
  std::vector<IImageAIInference::Data> outputs;
  // Three rows by four columns, as cv::Mat takes the height first, while the call below takes
  // width 4 and then height 3.
  cv::Mat image(3, 4, CV_8UC3, cv::Scalar(0, 128, 255));
  ASSERT_TRUE(CreateSRInferenceData(nullptr, image, 2, 4, 3, caches, inputs, outputs));
  ASSERT_EQ(caches.size(), 1u);
  ASSERT_EQ(inputs.size(), 1u);
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(inputs[0].dims, (std::vector<int64_t>{1, 3, 3, 4}));
  EXPECT_EQ(outputs[0].dims, (std::vector<int64_t>{1, 3, 6, 8}));
  // 3 * 3 * 4 = 36 floats go in and 3 * 6 * 8 = 144 come out at scale 2; size counts bytes, hence
  // the factor 4.
  EXPECT_EQ(inputs[0].size, 36u * 4);
  EXPECT_EQ(outputs[0].size, 144u * 4);
  EXPECT_EQ(inputs[0].data, caches[0]->inputTensor.data());
  EXPECT_EQ(outputs[0].data, caches[0]->outputTensor.data());
  EXPECT_EQ(inputs[0].dataType, IImageAIInference::Float32);
  EXPECT_TRUE(inputs[0].name.empty());
  // A plane holds 12 floats, so plane 2 starts at index 24. Channel 0 of the image is 0 and
  // channel 2 is 255, which becomes 1.0, so the channel order is kept.
  EXPECT_EQ(caches[0]->inputTensor[0], 0.0f);    // plane 0
  EXPECT_EQ(caches[0]->inputTensor[24], 1.0f);   // plane 2
  EXPECT_EQ(caches[0]->outputTensor.size(), 144u);

  // An image that is not the input size would overrun the tensor: nothing is built.
  EXPECT_FALSE(CreateSRInferenceData(nullptr, image, 2, 3, 3, caches, inputs, outputs));
  // The size fits here, but float pixels are refused as well.
  EXPECT_FALSE(CreateSRInferenceData(nullptr, cv::Mat(3, 4, CV_32FC3), 2, 4, 3, caches, inputs, outputs));
  // A refused call adds nothing: the entry of the first call is still the only one.
  EXPECT_EQ(caches.size(), 1u);
  EXPECT_EQ(inputs.size(), 1u);
}

TEST(SRInferenceData, SeamRampFollowsTheGammaCurve) {
  // The values equal 255 * (i / n)^(1 / 2.2) rounded to the nearest level: for 1 of 4, 0.25
  // becomes 0.5325 and then 136. The last step stays below 255, as full weight begins only after
  // the overlap.
  const uint8_t four[] = {0, 136, 186, 224};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(SeamRampWeight(i, 4), four[i]) << i;
  EXPECT_EQ(SeamRampWeight(1, 64), 39);
  EXPECT_EQ(SeamRampWeight(2, 64), 53);
  EXPECT_EQ(SeamRampWeight(3, 64), 63);
  EXPECT_EQ(SeamRampWeight(61, 64), 249);
  EXPECT_EQ(SeamRampWeight(62, 64), 251);
  EXPECT_EQ(SeamRampWeight(63, 64), 253);
}

// Tiles of a nearest-neighbour upscale, merged, give the whole-frame upscale; the blend
// truncates in single precision, so a level may be lost where tiles overlap.
TEST(SRInferenceData, MergedTilesEqualTheWholeFrameUpscale) {
  struct Case {
    const char* name;
    int width, height, scale, maxTile;
    bool padded, alpha;
  };
  const Case cases[] = {
      {"x2 grid", 200, 150, 2, 64, false, false},
      {"x4 grid with alpha", 130, 90, 4, 48, false, true},
      {"x2 padded", 170, 120, 2, 64, true, true},
      {"frame smaller than a tile", 20, 20, 2, 64, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const cv::Mat picture = Picture(c.width, c.height, 1);
    // Another seed than the colour picture, so a mix-up of the two results shows.
    const cv::Mat alpha = Picture(c.width, c.height, 2);
    TiledFrame frame = CutAndInfer(picture, c.alpha ? &alpha : nullptr, c.scale, c.maxTile, c.padded);
    // Without this check a layout of a single tile would pass with no seam tested. The 20-pixel
    // frame fits one tile and is left out.
    if (c.width > c.maxTile) {
      ASSERT_GT(frame.list->items.size(), 3u);
    }
    const auto [colour, second] = cvtSRSplitTileData2CVFrames(frame.list);
    ASSERT_TRUE(colour->HasMat());
    cv::Mat expected;
    cv::resize(picture, expected, cv::Size(c.width * c.scale, c.height * c.scale), 0, 0, cv::INTER_NEAREST);
    const cv::Mat merged = TopDownRGB(*colour);
    ASSERT_EQ(merged.size(), expected.size());
    EXPECT_LE(MaxDifference(merged, expected), 1.0);
    // Both frames exist in either case; HasMat tells whether there is a picture in them.
    ASSERT_EQ(second->HasMat(), c.alpha);
    if (c.alpha) {
      cv::resize(alpha, expected, cv::Size(c.width * c.scale, c.height * c.scale), 0, 0, cv::INTER_NEAREST);
      EXPECT_LE(MaxDifference(TopDownRGB(*second), expected), 1.0);
    }
  }
}

// A white tile over black neighbours shows its weights: a column ramp to its left, a row ramp
// above, and the smaller of both at the corner.
TEST(SRInferenceData, SeamsRampOverTheTopAndLeftOverlaps) {
  const int tile = 40;
  const int overlap = 8;
  // Tiles of 40 every 32 pixels: the second starts at 32, the first ends at 40, and the picture is
  // 72 on each side.
  const int step = tile - overlap;
  auto list = std::make_shared<SRSplitTileImageAIInferenceDataVec>();
  std::vector<std::shared_ptr<VideoAICache>> caches;
  // At scale 1 source and output pixels are the same, so the overlaps below need no scaling.
  list->modelScale = 1;
  list->inputSize = PairF(tile + step, tile + step);
  list->scaledSize = list->inputSize;
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 2; ++column) {
      auto unit = std::make_shared<SRSplitTileImageAIInferenceData>();
      unit->column = column;
      unit->row = row;
      unit->rectX = column * step;
      unit->rectY = row * step;
      unit->rectWidth = tile;
      unit->rectHeight = tile;
      unit->hasTop = row > 0;
      unit->hasLeft = column > 0;
      unit->hasRight = column == 0;
      unit->hasBottom = row == 0;
      // The ramp lies on the top and left of the later tile, so only these two overlaps get a
      // width.
      unit->topOverlap = unit->hasTop ? overlap : 0;
      unit->leftOverlap = unit->hasLeft ? overlap : 0;
      const bool white = row == 1 && column == 1;
      cv::Mat image(tile, tile, CV_8UC3, cv::Scalar::all(white ? 255 : 0));
      ASSERT_TRUE(CreateSRInferenceData(nullptr, image, 1, tile, tile, caches, unit->inputs, unit->outputs));
      // Copies the input as the model's result. This works because at scale 1 both tensors have 3
      // * 40 * 40 = 4800 floats.
      std::copy(caches.back()->inputTensor.begin(), caches.back()->inputTensor.end(),
                caches.back()->outputTensor.begin());
      list->items.push_back(unit);
    }
  }
  const auto [colour, second] = cvtSRSplitTileData2CVFrames(list);
  ASSERT_TRUE(colour->HasMat());
  EXPECT_FALSE(second->HasMat());
  const cv::Mat merged = TopDownRGB(*colour);
  // The picture is grey, so channel 0 is enough. at() takes the row first, hence y before x.
  auto at = [&](int x, int y) { return static_cast<int>(merged.at<cv::Vec3b>(y, x)[0]); };
  for (int i = 0; i < overlap; ++i) {
    const int ramp = SeamRampWeight(i, overlap);
    // Along the white tile's left edge, below the corner: the column ramp only.
    EXPECT_NEAR(at(step + i, step + overlap + 5), ramp, 1) << "column " << i;
    // Along its top edge, right of the corner: the row ramp only.
    EXPECT_NEAR(at(step + overlap + 5, step + i), ramp, 1) << "row " << i;
    for (int j = 0; j < overlap; ++j) {
      // For i = 4 and j = 1 the ramps give 186 and 99, so the corner pixel is 99.
      EXPECT_NEAR(at(step + j, step + i), std::min<int>(ramp, SeamRampWeight(j, overlap)), 1) << i << "," << j;
    }
  }
  // The first pixel past both ramps has full weight.
  EXPECT_EQ(at(step + overlap, step + overlap), 255);
  // One pixel left of the white tile nothing of it may show.
  EXPECT_EQ(at(step - 1, step + overlap + 5), 0);
}

// The 3-channel blend at an offset: full weight copies, none keeps the canvas, a part moves
// towards the tile; pixels outside the placement stay.
TEST(SRInferenceData, ThreeChannelBlendFollowsTheWeight) {
  cv::Mat canvas(2, 4, CV_8UC3, cv::Scalar(100, 100, 100));
  cv::Mat tile(1, 3, CV_8UC4);
  tile.at<cv::Vec4b>(0, 0) = {10, 20, 30, 255};
  tile.at<cv::Vec4b>(0, 1) = {10, 20, 30, 0};
  tile.at<cv::Vec4b>(0, 2) = {200, 0, 100, 128};
  // The canvas is both source and target, so the blend runs in place. The rectangles are x, y,
  // width, height: three pixels of the tile land in row 1 from column 1 on.
  alphaBlendC3C4(canvas, canvas, tile, {1, 1, 3, 1}, {0, 0, 3, 1});
  EXPECT_EQ(canvas.at<cv::Vec3b>(1, 1), cv::Vec3b(10, 20, 30));
  EXPECT_EQ(canvas.at<cv::Vec3b>(1, 2), cv::Vec3b(100, 100, 100));
  // The weight is 128 / 255: 200 over 100 gives 150.2 and becomes 150, 0 over 100 gives 49.8 and
  // is cut to 49, and 100 over 100 stays.
  EXPECT_EQ(canvas.at<cv::Vec3b>(1, 3), cv::Vec3b(150, 49, 100));
  EXPECT_EQ(canvas.at<cv::Vec3b>(1, 0), cv::Vec3b(100, 100, 100));
  EXPECT_EQ(canvas.at<cv::Vec3b>(0, 1), cv::Vec3b(100, 100, 100));
}

TEST(SRInferenceData, MergeRefusesTilesItCannotPlace) {
  const cv::Mat picture = Picture(120, 90, 3);
  struct Case {
    const char* name;
    std::function<void(TiledFrame&)> spoil;
  };
  // The list holds its units by base class. The cast needs no check because CutAndInfer puts only
  // split-tile units in.
  auto tileAt = [](TiledFrame& f, size_t i) {
    return std::static_pointer_cast<SRSplitTileImageAIInferenceData>(f.list->items[i]);
  };
  // Each entry breaks one property of a valid frame. At scale 2 a tile of 64 has an output 128
  // wide, so a left overlap of 128 leaves nothing beyond the ramp, and a rectWidth of 100 asks for
  // 200 columns. An x of 500 lies outside the picture, which is 120 wide.
  const Case cases[] = {
      {"a tile larger than the first", [&](TiledFrame& f) { tileAt(f, 1)->outputs[0].dims[3] += 2; }},
      {"four channels", [&](TiledFrame& f) { tileAt(f, 2)->outputs[0].dims[1] = 4; }},
      {"a short buffer", [&](TiledFrame& f) { tileAt(f, 1)->outputs[0].size /= 2; }},
      {"no buffer", [&](TiledFrame& f) { tileAt(f, 0)->outputs[0].data = nullptr; }},
      {"top overlap across the mask", [&](TiledFrame& f) { tileAt(f, f.list->items.size() - 1)->topOverlap = 1000; }},
      {"left overlap across the mask", [&](TiledFrame& f) { tileAt(f, 1)->leftOverlap = 128; }},
      {"a rectangle past its output", [&](TiledFrame& f) { tileAt(f, 1)->rectWidth = 100; }},
      {"a tile outside the picture", [&](TiledFrame& f) { tileAt(f, 1)->rectX = 500; }},
      {"no scale", [&](TiledFrame& f) { f.list->modelScale = 0; }},
      {"a missing alpha output", [&](TiledFrame& f) { tileAt(f, 1)->secondOutputs.clear(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The picture serves as its own alpha, so that the last case has an alpha output to take away.
    TiledFrame frame = CutAndInfer(picture, &picture, 2, 64, false);
    ASSERT_GT(frame.list->items.size(), 3u);
    c.spoil(frame);
    // Created after the tiles are built, so only what the merge logs is counted.
    WarningCount warnings;
    const auto [colour, second] = cvtSRSplitTileData2CVFrames(frame.list);
    // One bad tile drops both pictures; there is no partly merged result.
    EXPECT_FALSE(colour->HasMat());
    EXPECT_FALSE(second->HasMat());
    EXPECT_EQ(WarningCount::count(), 1);
  }

  // Not a tile list at all.
  auto plain = std::make_shared<ImageAIInferenceDataVec>();
  plain->items.push_back(std::make_shared<ImageAIInferenceData>());
  WarningCount warnings;
  EXPECT_FALSE(cvtSRSplitTileData2CVFrames(plain).first->HasMat());
  EXPECT_EQ(WarningCount::count(), 1);
  EXPECT_FALSE(cvtSRSplitTileData2CVFrames(std::make_shared<SRSplitTileImageAIInferenceDataVec>()).first->HasMat());
}

TEST(SRInferenceData, WholeFrameConverterChecksTheOutputShape) {
  // Every element its own level, so a row or channel out of place shows.
  std::vector<float> tensor(3 * 4 * 6);
  // 72 values from 0 to 71 / 80, all below 1. Neighbours lie 255 / 80 = 3.2 levels apart, so they
  // stay distinct after truncation.
  for (size_t i = 0; i < tensor.size(); ++i) tensor[i] = static_cast<float>(i) / 80.0f;
  std::vector<float> alpha(3 * 4 * 6, 1.0f);
  auto make = [&](std::vector<int64_t> dims, bool withAlpha) {
    auto units = std::make_shared<ImageAIInferenceDataVec>();
    auto unit = std::make_shared<ImageAIInferenceData>();
    IImageAIInference::Data d;
    d.dims = dims;
    d.data = tensor.data();
    // The size is that of the real buffer, 72 floats, whatever the dims claim.
    d.size = tensor.size() * sizeof(float);
    unit->outputs.push_back(d);
    if (withAlpha) {
      d.data = alpha.data();
      unit->secondOutputs.push_back(d);
    }
    units->items.push_back(unit);
    return units;
  };
  {
    const auto [colour, second] = cvtSRAIInferenceData2CVFramePtr(make({1, 3, 4, 6}, true));
    ASSERT_TRUE(colour->HasMat());
    EXPECT_EQ(colour->GetMat()->size(), cv::Size(6, 4));
    cv::Mat expected(4, 6, CV_8UC3);
    chw2hwc_new(3, 6, 4, tensor.data(), expected.data, 255.0);
    EXPECT_EQ(MaxDifference(TopDownRGB(*colour), expected), 0.0);
    // The last pixel of each plane, at elements 23, 47 and 71: times 255 / 80 they give 73.3,
    // 149.8 and 226.3, and the conversion truncates.
    EXPECT_EQ(TopDownRGB(*colour).at<cv::Vec3b>(3, 5), cv::Vec3b(73, 149, 226));
    ASSERT_TRUE(second->HasMat());
    EXPECT_EQ(TopDownRGB(*second).at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255));
  }
  struct Case {
    const char* name;
    std::vector<int64_t> dims;
  };
  // The last shape asks for 3 * 40 * 6 = 720 floats from a buffer of 72 and has to be refused
  // before anything is read.
  const Case refused[] = {
      {"four channels", {1, 4, 4, 6}}, {"three dims", {3, 4, 6}}, {"more than the buffer", {1, 3, 40, 6}}};
  for (const auto& c : refused) {
    WarningCount warnings;
    const auto [colour, second] = cvtSRAIInferenceData2CVFramePtr(make(c.dims, false));
    EXPECT_FALSE(colour->HasMat()) << c.name;
    EXPECT_FALSE(second->HasMat()) << c.name;
    EXPECT_EQ(WarningCount::count(), 1) << c.name;
  }
  EXPECT_FALSE(cvtSRAIInferenceData2CVFramePtr(std::make_shared<ImageAIInferenceDataVec>()).first->HasMat());
  // The same shape that the whole-frame converter accepts gives no picture here.
  const auto device = cvtSRDeviceData2CVFrames(make({1, 3, 4, 6}, false));
  EXPECT_FALSE(device.first->HasMat());
  EXPECT_FALSE(device.second->HasMat());
}

TEST(SRInferenceData, Rtx50DevicesByName) {
  EXPECT_TRUE(IsRtx50Device("NVIDIA GeForce RTX 5090"));
  EXPECT_TRUE(IsRtx50Device("GeForce RTX 5070 Ti"));
  EXPECT_FALSE(IsRtx50Device("NVIDIA GeForce RTX 4090"));
  // The bare series digits are not enough: the names accepted above go on to a full four-digit
  // model number.
  EXPECT_FALSE(IsRtx50Device("GeForce RTX 50"));
}
