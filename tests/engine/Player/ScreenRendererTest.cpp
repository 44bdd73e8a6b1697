// The preview screen and its render pass, checked by the pixels of the screen's view target:
// split composition at its line, dimmed missing results, the transparency grid table, pixel
// lines from scale 10, crops applied once, newest-task drawing, inactive screens, screenshots,
// HDR switching, the direct drawing of playback against the composed pictures, and the
// controls' kept layer.

#include "Player/ScreenRenderer.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Decoder/CVFrame.h"
#include "Decoder/ColorParameterPresets.h"
#include "Decoder/HostImage.h"
#include "OpenGL/GLController/GLController.h"
#include "OpenGL/GLController/GLViewportCtrl.h"
#include "OpenGL/GLController/SplitEffect.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "PlayerTestConfig.h"
#include "ScreenTestSupport.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/Rect2DInfo.h"

// Drives a ScreenRenderer with small synthetic frames and checks what reaches its view, its
// viewport and its counters. A test makes a screen with a fixed view size, sets the split effect
// where the case depends on it, pushes a ScreenFrame and then reads the view's texture back.
// Frames made by the fixture ask PushFrame to wait, so the read that follows sees the finished
// drawing; the queueing test turns this off and synchronises by itself. Expected colours come from
// solid red and blue pictures over the view's background, compared with a small tolerance.
class Block;

namespace {

using screentest::Near;
using screentest::Pixel;
using screentest::SolidFrame;
using screentest::ToString;
using screentest::View;
using screentest::ViewPixels;

// The split settings are all written at this one time, so a later ConfigureSplit replaces the
// earlier value at the same key.
const TimeKey kScreenRendererZero(0.0);
const Pixel kRed{255, 0, 0, 255};
const Pixel kBlue{0, 0, 255, 255};

// Only the address matters to the screen. The key shares a byte's ownership (the aliasing
// constructor), so that no Block, and no weak self-pointer of one, is ever looked at.
std::shared_ptr<Block> NewKey() {
  // The shared count belongs to the char, so the last release frees a char and Block may stay an
  // incomplete type here. The returned pointer must never be dereferenced; it only gives a
  // distinct address while a copy of the key lives.
  auto owner = std::make_shared<char>();
  return std::shared_ptr<Block>(owner, reinterpret_cast<Block*>(owner.get()));
}

class ScreenRendererTest : public GLTest {
 protected:
  // The player sets the process's SDR output description at start-up; colour conversions need it.
  void SetUp() override {
    GLTest::SetUp();
    GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
  }

  // The environment is taken by value and only its registry is overwritten, so callbacks a test
  // has put in, such as the HDR display's, are kept.
  std::unique_ptr<ScreenRenderer> MakeScreen(int flags, int width, int height, ScreenEnvironment environment = {}) {
    environment.registry = registry_.get();
    auto screen = std::make_unique<ScreenRenderer>(flags, "Screen Test", nullptr, nullptr, nullptr, environment);
    // This sizes only the device that is current now. A test that switches to another device has
    // to size that one itself before reading it.
    View(screen->CurrentDevice())->SetViewSize(width, height);
    return screen;
  }
  // Returns void because ASSERT_NE needs it. A failed assertion leaves only this helper, and the
  // calling test goes on.
  static void ConfigureSplit(ScreenRenderer& screen, bool enabled, int mode, double x = 0.5) {
    auto split = std::dynamic_pointer_cast<SplitEffect>(screen.GetSplitEffect());
    ASSERT_NE(split, nullptr);
    split->GetEnableSetting()->SetValue(kScreenRendererZero, enabled);
    split->GetModeSetting()->SetValue(kScreenRendererZero, mode);
    split->GetSplitXSetting()->SetValue(kScreenRendererZero, ValueKey(x));
  }
  // The given width and height are the frame's own size and are not taken from the pictures, so
  // callers pass matching values. Either picture may be null; a null result is the missing result
  // that several tests rely on.
  static ScreenFrame Frame(std::shared_ptr<Block> key, int width, int height, std::shared_ptr<MediaFrame> source,
                           std::shared_ptr<MediaFrame> result) {
    ScreenFrame frame(std::move(key), PairF(width, height));
    frame.sourceFrame = std::move(source);
    frame.resultFrame = std::move(result);
    // Without waiting, a read straight after PushFrame could still see the previous picture.
    frame.wait = true;
    return frame;
  }
  // The result is a copy of the pixels at this moment; later draws don't change it, so two reads
  // can be compared.
  static ViewPixels Read(ScreenRenderer& screen) { return ViewPixels(View(screen.CurrentDevice())); }
};

TEST_F(ScreenRendererTest, SplitViewShowsSourceLeftAndResultRightOfItsLine) {
  auto screen = MakeScreen(GLController::kSplitCtrl | GLController::kViewportCtrl, 64, 48);
  const auto key = NewKey();
  for (double x : {0.5, 0.25}) {
    SCOPED_TRACE(x);
    ConfigureSplit(*screen, true, kSplitCompare, x);
    screen->PushFrame(Frame(key, 64, 48, SolidFrame(64, 48, kRed), SolidFrame(64, 48, kBlue)), true);
    const ViewPixels pixels = Read(*screen);
    // The line falls on column 32 for 0.5 and on column 16 for 0.25. Sampling four columns to
    // either side (28 and 36, or 12 and 20) stays clear of the line's own colour.
    const int line = static_cast<int>(64 * x);
    // Rows away from the handle, columns beside the drawn line.
    for (int y : {2, 45}) {
      EXPECT_TRUE(Near(pixels.At(line - 4, y), kRed)) << ToString(pixels.At(line - 4, y));
      EXPECT_TRUE(Near(pixels.At(0, y), kRed)) << ToString(pixels.At(0, y));
      EXPECT_TRUE(Near(pixels.At(line + 4, y), kBlue)) << ToString(pixels.At(line + 4, y));
      EXPECT_TRUE(Near(pixels.At(63, y), kBlue)) << ToString(pixels.At(63, y));
    }
  }
}

TEST_F(ScreenRendererTest, MissingResultIsShownAsHalfOpaqueSource) {
  // Red at half opacity over the background (0x14, 0x15, 0x17), rounded: (255 + 20 + 1) / 2 = 138,
  // (21 + 1) / 2 = 11 and (23 + 1) / 2 = 12.
  const Pixel half{(255 + 0x14 + 1) / 2, (0x15 + 1) / 2, (0x17 + 1) / 2, 255};
  struct Case {
    const char* name;
    bool splitEnabled;
    int mode;
    bool withResult;
    bool cropEditing;
    Pixel expected;
  };
  // Dimming needs the split enabled, the processed side shown and no result; the other rows change
  // one or two of these and expect a full colour. The last row gives a blue result and still
  // expects red, so it fails if crop editing shows the result.
  const Case cases[] = {
      {"processed screen, no result: dimmed", true, kSplitSecond, false, false, half},
      {"processed screen with a result", true, kSplitSecond, true, false, kBlue},
      {"source screen never dims", true, kSplitFirst, false, false, kRed},
      {"split disabled: the source as it is", false, kSplitSecond, false, false, kRed},
      {"split disabled, crop editing: the source though a result is given", false, kSplitSecond, true, true, kRed},
  };
  auto screen = MakeScreen(GLController::kViewportCtrl, 32, 24);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigureSplit(*screen, c.splitEnabled, c.mode);
    // A new key in every case keeps the cases from looking like redraws of one block.
    ScreenFrame frame = Frame(NewKey(), 32, 24, SolidFrame(32, 24, kRed), c.withResult ? SolidFrame(32, 24, kBlue) : nullptr);
    frame.cropEditing = c.cropEditing;
    screen->PushFrame(frame, true);
    const Pixel pixel = Read(*screen).At(16, 12);
    EXPECT_TRUE(Near(pixel, c.expected)) << ToString(pixel);
  }
}

// Playback draws straight into the view; a screenshot redraws the same task through the
// view-sized pictures. Both must show the same pixels, the split column included.
TEST_F(ScreenRendererTest, DirectDrawingMatchesTheComposedPictures) {
  // Neighbouring columns differ by 37 in the first channel (modulo 256) and neighbouring rows by
  // 11, so a picture shifted by a single pixel exceeds the tolerance of 2. The other two channels
  // rise steadily and fit a byte at the largest size: 63 * 4 = 252 and 47 * 5 = 235.
  auto pattern = [](int width, int height) {
    auto mat = std::make_shared<cv::Mat>(height, width, CV_8UC4);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        mat->at<cv::Vec4b>(y, x) = cv::Vec4b(static_cast<uint8_t>((x * 37 + y * 11) % 256),
                                             static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 5), 255);
      }
    }
    return CVFrame::Create(mat);
  };
  struct Case {
    const char* name;
    bool enabled;
    int mode;
    double x;
    bool withResult;
    int frameWidth, frameHeight;
  };
  // The split positions cover the awkward roundings: 0.3 * 64 = 19.2 falls inside a column, 21.5 /
  // 64 lands exactly on the centre of column 21, and 0 and 1 leave one side empty. The 40x30 and
  // 24x18 frames have the view's 4:3 shape, so they fill it at scales 1.6 and 2.67 and bring
  // filtering into the comparison.
  const Case cases[] = {
      {"split, result, frame at view size", true, kSplitCompare, 0.3, true, 64, 48},
      {"split, missing result dimmed, scaled frame", true, kSplitCompare, 0.3, false, 40, 30},
      {"split, line at a column's centre", true, kSplitCompare, 21.5 / 64.0, true, 64, 48},
      {"split at the left edge", true, kSplitCompare, 0.0, false, 64, 48},
      {"split at the right edge", true, kSplitCompare, 1.0, true, 64, 48},
      {"processed screen, missing result, enlarged frame", true, kSplitSecond, 0.5, false, 24, 18},
      {"split disabled", false, kSplitCompare, 0.5, true, 40, 30},
  };
  auto screen = MakeScreen(GLController::kSplitCtrl | GLController::kViewportCtrl, 64, 48);
  // The controls are blended over the view here and over the picture there; they are checked
  // on their own below.
  screen->GetController()->SetEnabled(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigureSplit(*screen, c.enabled, c.mode, c.x);
    const auto key = NewKey();
    screen->PushFrame(Frame(key, c.frameWidth, c.frameHeight, pattern(c.frameWidth, c.frameHeight),
                            c.withResult ? SolidFrame(c.frameWidth, c.frameHeight, kBlue) : nullptr),
                      true);
    // This copy has to be taken before the screenshot is requested, because the screenshot draws
    // over the same view.
    const ViewPixels direct = Read(*screen);
    std::shared_ptr<HostImage> shot = screen->RequestScreenshot();
    ASSERT_NE(shot, nullptr);
    // The composed picture may be read only after this wait; an earlier read could compare the
    // direct drawing with itself.
    shot->WaitReady();
    ASSERT_TRUE(shot->HasData());
    const ViewPixels composed = Read(*screen);
    int differing = 0;
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        if (Near(direct.At(x, y), composed.At(x, y), 2)) continue;
        // Only the first five differences are printed, but all are counted, so the check after the
        // loops still gives the full number.
        if (++differing <= 5) {
          ADD_FAILURE() << x << "," << y << ": " << ToString(direct.At(x, y)) << " drawn directly, "
                        << ToString(composed.At(x, y)) << " composed";
        }
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

// The controls' layer is uploaded when what they draw changes and blended again otherwise.
TEST_F(ScreenRendererTest, ControlsAreDrawnAgainOnlyWhenTheyChange) {
  auto screen = MakeScreen(GLController::kSplitCtrl | GLController::kViewportCtrl, 64, 48);
  GLPainter* painter = screen->CurrentDevice()->Painter();
  ASSERT_NE(painter, nullptr);
  const auto key = NewKey();
  const Pixel lineColour{255, 219, 0, 255};
  // The key stays the same while the frames are new objects with equal content, so between two
  // pushes nothing that the controls draw has changed.
  auto push = [&] { screen->PushFrame(Frame(key, 64, 48, SolidFrame(64, 48, kRed), SolidFrame(64, 48, kBlue)), true); };
  // Columns of row 2 (away from the handle) in the line's colour.
  auto lineColumns = [&] {
    // Neither pure red nor pure blue is within tolerance of the line's colour, so only columns
    // covered by the line are collected.
    std::vector<int> columns;
    const ViewPixels pixels = Read(*screen);
    for (int x = 0; x < 64; ++x) {
      if (Near(pixels.At(x, 2), lineColour)) columns.push_back(x);
    }
    return columns;
  };

  ConfigureSplit(*screen, true, kSplitCompare, 0.5);
  push();
  // Taken as a baseline, since the first drawing may need more than one upload; the later checks
  // count from here.
  const uint64_t first = painter->SkiaLayerUploads();
  EXPECT_GE(first, 1u);
  const std::vector<int> atHalf = lineColumns();
  ASSERT_EQ(atHalf.size(), 1u);
  EXPECT_NEAR(atHalf[0], 33, 1);

  push();
  push();
  // No new upload after two more pushes, yet the line must still be there: this tells a layer that
  // is blended again from one that is no longer drawn.
  EXPECT_EQ(painter->SkiaLayerUploads(), first);
  EXPECT_EQ(lineColumns(), atHalf);

  ConfigureSplit(*screen, true, kSplitCompare, 0.25);
  push();
  // Moving the line costs exactly one upload. From 0.5 to 0.25 it travels 0.25 * 64 = 16 columns
  // to the left, and its old column must show the result again, which proves that the old layer
  // was cleared.
  EXPECT_EQ(painter->SkiaLayerUploads(), first + 1);
  const std::vector<int> atQuarter = lineColumns();
  ASSERT_EQ(atQuarter.size(), 1u);
  EXPECT_EQ(atQuarter[0], atHalf[0] - 16);
  EXPECT_TRUE(Near(Read(*screen).At(atHalf[0], 2), kBlue)) << ToString(Read(*screen).At(atHalf[0], 2));
}

TEST_F(ScreenRendererTest, TransparencyGridFollowsTheClampedConfiguration) {
  const Pixel white{255, 255, 255, 255}, lightGrey{0xcd, 0xcd, 0xcd, 255};
  const Pixel darkGrey{0x32, 0x32, 0x32, 255}, midGrey{0x66, 0x66, 0x66, 255};
  const Pixel grey99{0x99, 0x99, 0x99, 255};
  struct Case {
    const char* name;
    int sizeIndex;  // -1: not set
    int colourIndex;
    int cell;
    Pixel first, second;
  };
  // A colour index of -100 means not set, as -3 is itself a tested value. Size indices 0, 1 and 2
  // give cells of 4, 8 and 16 pixels, and 7 gives 8, the same as no setting. Colour indices
  // outside the table go to its nearest row: -3 to row 0 and 9 to row 2.
  const Case cases[] = {
      {"defaults", -1, -100, 8, white, lightGrey},
      {"size 0", 0, 0, 4, white, lightGrey},
      {"size 2, colour 1", 2, 1, 16, grey99, midGrey},
      {"size 7 is 8", 7, 0, 8, white, lightGrey},
      {"colour -3 is row 0", 1, -3, 8, white, lightGrey},
      {"colour 9 is row 2", 1, 9, 8, darkGrey, midGrey},
  };
  auto screen = MakeScreen(GLController::kSplitCtrl | GLController::kViewportCtrl, 128, 96);
  ConfigureSplit(*screen, true, kSplitCompare);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made inside the loop so that each case has its own configuration, and filled before the push
    // because the frame is drawn with these values.
    playertest::ScopedTestConfig config;
    if (c.sizeIndex >= 0) config->SetInt("GridSizeIndex", c.sizeIndex);
    if (c.colourIndex != -100) config->SetInt("GridColorIndex", c.colourIndex);
    // With alpha 0 in both pictures, what is seen is whatever the screen puts behind them.
    const Pixel clear{0, 0, 0, 0};
    ScreenFrame frame = Frame(NewKey(), 128, 96, SolidFrame(128, 96, clear), SolidFrame(128, 96, clear));
    frame.showGrid = true;
    screen->PushFrame(frame, true);
    const ViewPixels pixels = Read(*screen);
    // Left of the line the transparent source shows the background; right of it the grid.
    EXPECT_TRUE(Near(pixels.At(20, 5), screentest::kBackground)) << ToString(pixels.At(20, 5));
    std::vector<int> runs;
    // The scan starts four columns right of the line at 64, to miss the line itself, and stops
    // short of the view's edge. Its 58 columns hold more than three cells even at the largest size
    // of 16.
    Pixel previous = pixels.At(68, 5);
    int run = 0;
    for (int x = 68; x < 126; ++x) {
      const Pixel p = pixels.At(x, 5);
      ASSERT_TRUE(Near(p, c.first) || Near(p, c.second)) << x << ": " << ToString(p);
      if (Near(p, previous)) {
        ++run;
      } else {
        // A run is stored only when the colour changes, so the last one, which may be cut by the
        // end of the scan, is never checked.
        runs.push_back(run);
        run = 1;
        previous = p;
      }
    }
    ASSERT_GE(runs.size(), 2u);
    // The first run may be cut at the start; every later complete run is one cell.
    for (size_t i = 1; i < runs.size(); ++i) EXPECT_EQ(runs[i], c.cell);
  }
}

TEST_F(ScreenRendererTest, PixelLinesAppearFromScaleTen) {
  auto screen = MakeScreen(GLController::kSplitCtrl | GLController::kViewportCtrl, 64, 48);
  ConfigureSplit(*screen, true, kSplitCompare);
  auto* viewportCtrl = dynamic_cast<GLViewportCtrl*>(screen->GetController()->GetViewportCtrl());
  ASSERT_NE(viewportCtrl, nullptr);
  viewportCtrl->SetPixelZoom(true);
  const Pixel grey{128, 128, 128, 255};
  const auto key = NewKey();
  // The two scales lie on either side of the threshold, so the test fails if the limit moves or is
  // compared exclusively.
  for (double scale : {9.99, 10.0}) {
    SCOPED_TRACE(scale);
    auto frame = Frame(key, 8, 6, SolidFrame(8, 6, grey), SolidFrame(8, 6, grey));
    screen->PushFrame(frame, true);  // the source is known: the zoom below is kept
    screen->GetViewport().SetScale(scale, PairF(-1, -1));
    // Changing the viewport doesn't replace what the view already shows; this second push draws
    // the picture at the new scale.
    screen->PushFrame(frame, true);
    const ViewPixels pixels = Read(*screen);
    int lighter = 0;
    for (int y = 0; y < 10; ++y) {
      for (int x = 40; x < 64; ++x) {
        const Pixel p = pixels.At(x, y);
        // Grey is 128 with a tolerance of 3, so a pixel either counts as a line (above 140) or
        // must be plain grey; values from 132 to 140, or darker ones, fail. The area scanned is
        // right of the split line, and at scale 10 its 24 columns contain at least two borders
        // between source pixels.
        if (p[0] > 140) ++lighter;
        else EXPECT_TRUE(Near(p, grey)) << x << "," << y << ": " << ToString(p);
      }
    }
    if (scale < 10.0) EXPECT_EQ(lighter, 0);
    else EXPECT_GT(lighter, 10);
  }
}

TEST_F(ScreenRendererTest, CropRectangleMovesTheViewportOnce) {
  auto screen = MakeScreen(GLController::kViewportCtrl, 64, 48);
  const auto key = NewKey();
  screen->PushFrame(Frame(key, 64, 48, SolidFrame(64, 48, kRed), nullptr), true);
  ValueKey scale;
  PairF before, after, redrawn;
  screen->GetViewport().GetScale(scale, before);
  ScreenFrame cropped = Frame(key, 32, 24, SolidFrame(32, 24, kRed), nullptr);
  cropped.cropRect = std::make_shared<Rect2DInfo>(PairF(0.5, 0.5), PairF(0.5, 0.5), 0.0);
  screen->PushFrame(cropped, true);
  screen->GetViewport().GetScale(scale, after);
  // The expected shift is half the difference of the two frame sizes, (64 - 32) / 2 = 16 and (48 -
  // 24) / 2 = 12, times the scale. The scale is the one read after the crop, because the second
  // GetScale overwrites the first value.
  EXPECT_NEAR(after.x.Value(), before.x.Value() - 16 * scale.Value(), 1e-6);
  EXPECT_NEAR(after.y.Value(), before.y.Value() - 12 * scale.Value(), 1e-6);
  EXPECT_TRUE(screen->GetViewport().GetFrameSize() == PairF(32, 24));
  // A redraw of the same task (here through a screenshot, which can be waited for).
  std::shared_ptr<HostImage> shot = screen->RequestScreenshot();
  ASSERT_NE(shot, nullptr);
  shot->WaitReady();
  screen->GetViewport().GetScale(scale, redrawn);
  // The redrawn task still carries its crop rectangle, so applying it again would shift the offset
  // by another 16 and 12 scaled pixels.
  EXPECT_TRUE(redrawn == after);
}

// The accepted crop's frame drawn once the crop is edited again: the edit keeps the whole picture
// fitted to the view, as entering it does.
TEST_F(ScreenRendererTest, ACropAcceptedJustBeforeEditingAgainKeepsTheWholePictureFitted) {
  auto screen = MakeScreen(GLController::kViewportCtrl, 64, 48);
  const auto key = NewKey();
  ScreenFrame editing = Frame(key, 16, 24, SolidFrame(16, 24, kRed), nullptr);
  editing.cropEditing = true;
  screen->PushFrame(editing, true);
  ValueKey fitted, scale;
  PairF offset, after;
  screen->GetViewport().GetScale(fitted, offset);
  // The height decides: 64 / 16 = 4 but 48 / 24 = 2, and the smaller scale fits the whole picture.
  ASSERT_NEAR(fitted.Value(), 2.0, 1e-6) << "a 16x24 picture fitted to 64x48";
  // A copy of the editing frame, so cropEditing and the full 16x24 size stay set; the crop
  // rectangle is the only difference, and it must move nothing.
  ScreenFrame late = editing;
  late.cropRect = std::make_shared<Rect2DInfo>(PairF(0.5, 0.5), PairF(0.5, 0.5), 0.0);
  screen->PushFrame(late, true);
  screen->GetViewport().GetScale(scale, after);
  EXPECT_NEAR(scale.Value(), fitted.Value(), 1e-6);
  EXPECT_TRUE(after == offset);
  EXPECT_TRUE(screen->GetViewport().IsCropEditing());
  EXPECT_TRUE(screen->GetViewport().GetFrameSize() == PairF(16, 24));
}

TEST_F(ScreenRendererTest, OnlyTheNewestOfQueuedFramesIsDrawn) {
  auto screen = MakeScreen(GLController::kViewportCtrl, 16, 16);
  const auto key = NewKey();
  GLDevice* device = screen->CurrentDevice();
  const uint64_t drawnBefore = screen->DrawnTasks();
  // Holding the device keeps the drawing thread busy in its first draw.
  device->Lock();
  ScreenFrame first = Frame(key, 16, 16, SolidFrame(16, 16, kRed), nullptr);
  // The test thread holds the device, so a waiting push could never return.
  first.wait = false;
  screen->PushFrame(first, false);
  // Waits up to about two seconds until the drawing thread has taken the first task. Otherwise the
  // newer frames could replace it in the queue, and one draw would be counted instead of two.
  for (int i = 0; i < 2000 && screen->PendingTasks() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(screen->PendingTasks(), 0u);
  for (int i = 1; i <= 5; ++i) {
    ScreenFrame frame = Frame(key, 16, 16, SolidFrame(16, 16, Pixel{0, i * 50, 0, 255}), nullptr);
    frame.wait = false;
    screen->PushFrame(frame, false);
  }
  EXPECT_EQ(screen->PendingTasks(), 5u);
  device->Unlock();
  screen->WaitUntilIdle();
  // One draw for the first frame, already taken, and one for the newest; the four between them are
  // dropped. The newest has green 5 * 50 = 250.
  EXPECT_EQ(screen->DrawnTasks(), drawnBefore + 2);
  EXPECT_TRUE(Near(Read(*screen).At(8, 8), Pixel{0, 250, 0, 255})) << ToString(Read(*screen).At(8, 8));
}

TEST_F(ScreenRendererTest, InactiveScreenKeepsTheFrameForItsNextRefresh) {
  auto screen = MakeScreen(GLController::kViewportCtrl, 16, 16);
  screen->SetActive(false);
  // An inactive screen gives no image object at all, unlike a cleared active screen, which gives
  // one without data.
  EXPECT_EQ(screen->RequestScreenshot(), nullptr);
  const uint64_t drawnBefore = screen->DrawnTasks();
  screen->PushFrame(Frame(NewKey(), 16, 16, SolidFrame(16, 16, kBlue), nullptr), false);  // wait is ignored
  screen->WaitUntilIdle();
  EXPECT_EQ(screen->DrawnTasks(), drawnBefore);
  EXPECT_TRUE(Near(Read(*screen).At(8, 8), screentest::kBackground));

  screen->SetActive(true);
  screen->Refresh();
  screen->WaitUntilIdle();
  // Activating and refreshing together cause one draw, and it shows the frame pushed while the
  // screen was inactive.
  EXPECT_EQ(screen->DrawnTasks(), drawnBefore + 1);
  EXPECT_TRUE(Near(Read(*screen).At(8, 8), kBlue)) << ToString(Read(*screen).At(8, 8));
}

TEST_F(ScreenRendererTest, ScreenshotsCarryThePictureOrNone) {
  auto screen = MakeScreen(GLController::kViewportCtrl, 16, 12);
  screen->PushFrame(Frame(NewKey(), 16, 12, SolidFrame(16, 12, kBlue), nullptr), false);
  std::shared_ptr<HostImage> shot = screen->RequestScreenshot();
  ASSERT_NE(shot, nullptr);
  shot->WaitReady();
  ASSERT_TRUE(shot->HasData());
  HostImageInfo info;
  ASSERT_NE(shot->Request(&info, nullptr, nullptr), nullptr);
  EXPECT_EQ(info.width, 16);
  EXPECT_EQ(info.height, 12);

  screen->ClearScreen();
  std::shared_ptr<HostImage> empty = screen->RequestScreenshot();
  // The object exists even though there is nothing to show; callers tell the two cases apart by
  // HasData after the wait.
  ASSERT_NE(empty, nullptr);
  empty->WaitReady();  // answered without a picture, never left hanging
  EXPECT_FALSE(empty->HasData());
  EXPECT_TRUE(Near(Read(*screen).At(8, 6), screentest::kBackground));
}

TEST_F(ScreenRendererTest, HdrNeedsADisplayThatReportsIt) {
  auto sdrOnly = MakeScreen(GLController::kViewportCtrl, 16, 16);
  GLDevice* sdrDevice = sdrOnly->CurrentDevice();
  // This environment has no display callbacks, so the switch is refused. The refusal must leave
  // the same device in place and still able to draw.
  EXPECT_FALSE(sdrOnly->SetHDR(true));
  EXPECT_FALSE(sdrOnly->IsHDR());
  EXPECT_EQ(sdrOnly->CurrentDevice(), sdrDevice);
  sdrOnly->PushFrame(Frame(NewKey(), 16, 16, SolidFrame(16, 16, kBlue), nullptr), false);
  EXPECT_TRUE(Near(Read(*sdrOnly).At(8, 8), kBlue));

  ScreenEnvironment hdrDisplay;
  hdrDisplay.displayHDRSupported = [] { return true; };
  hdrDisplay.displayHeadroom = [] { return 4.0f; };
  auto screen = MakeScreen(GLController::kViewportCtrl, 16, 16, hdrDisplay);
  ASSERT_TRUE(screen->SetHDR(true));
  EXPECT_TRUE(screen->IsHDR());
  GLDevice* hdrDevice = screen->CurrentDevice();
  EXPECT_TRUE(hdrDevice->IsHDR());
  // The HDR device is a different one from the device MakeScreen sized, so it needs its own view
  // size before a frame is drawn.
  View(hdrDevice)->SetViewSize(16, 16);
  screen->PushFrame(Frame(NewKey(), 16, 16, SolidFrame(16, 16, kBlue), nullptr), false);
  const uint64_t drawn = screen->DrawnTasks();
  EXPECT_GE(drawn, 1u);
  EXPECT_TRUE(screen->SetHDR(false));
  EXPECT_FALSE(screen->IsHDR());
  EXPECT_FALSE(screen->CurrentDevice()->IsHDR());
}

}  // namespace
