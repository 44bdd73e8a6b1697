// Stickers: progress by speed and loop, the 80 % fit, loading limits, the transform slots, and on
// EGL the fixture's square at progress 2/3 where rlottie's own frame, placed by the matrix, has it.
#include "TextEffect/TextStickerEffect.h"

#include <gtest/gtest.h>

#include <fstream>

#include "TextEffect/TextResource.h"
#include "canvas/Image.h"
#include "canvas/LottieAnimation.h"
#include "engine/VideoBlockBaseEffect/BlockEffectTestSupport.h"
#include "support/TempFolder.h"

namespace {

// ZENTIQ_TEST_DATA_DIR is joined as a string literal when compiling, so the tests find the fixture
// from whatever directory they run in.
const std::string kSquare = std::string(ZENTIQ_TEST_DATA_DIR) + "/moving_square.json";

// The sticker gets its animation from a file path, so no item root is installed. Making it does
// not load the file: a test calls LoadAnimation or Render for that, and may pass a path that does
// not exist.
std::shared_ptr<TextStickerEffect> MakeSticker(const std::string& file) {
  auto resource = std::make_shared<TextResource>();
  resource->SetKind(1);
  resource->SetStyleFile(file);
  resource->SetUUID("Sticker@test");
  return std::make_shared<TextStickerEffect>(resource, nullptr, TimeKey(3000.0));
}

// Gives the fixture another canvas size by replacing the first occurrence of its size text. The
// match is literal: if the fixture were saved with spaces or another size, find would return npos
// and replace would throw.
std::string Sized(int w, int h) {
  std::ifstream in(kSquare);
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration.
  std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string from = "\"w\":100,\"h\":100";
  json.replace(json.find(from), from.size(), "\"w\":" + std::to_string(w) + ",\"h\":" + std::to_string(h));
  return json;
}

TEST(TextStickerEffectTest, ProgressFollowsSpeedAndLoop) {
  struct Case {
    // Time is in milliseconds but duration in seconds: 1000 ms at speed 2 is 2 s of 3, so 2/3. At
    // 2000 ms it is 4 s, which stays at the end, 1, without a loop and wraps to 1 s of 3, so 1/3,
    // with one.
    double timeMs, duration, speed;
    bool loop;
    double want;
  };
  const Case cases[] = {
      {1000, 3, 2, false, 2.0 / 3}, {2000, 3, 2, false, 1.0}, {2000, 3, 2, true, 1.0 / 3},
      {1000, 3, 0.5, false, 1.0 / 6}, {0, 3, 1, false, 0.0},   {1500, 0, 1, false, 0.0},  // no length: no divide
      {1500, 0, 1, true, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(TextStickerEffect::Progress(c.timeMs, c.duration, c.speed, c.loop), c.want, 1e-12)
        << c.timeMs << " " << c.speed << " " << c.loop;
  }
}

TEST(TextStickerEffectTest, FitTakesTheFactorNearerToOneAndSwapsTheScales) {
  TempFolder folder;
  struct Case {
    int w, h;
    float want;
  };
  // Against 80 % of 1920 by 1080, which is 1536 by 864, a side of 512 allows the factors 3 and
  // 1.6875, and the second is nearer to 1. A side of 4000 allows 0.384 and 0.216, and here the
  // first is nearer.
  for (const Case& c : {Case{512, 512, 1.6875f}, Case{4000, 4000, 0.384f}}) {
    const std::string path = folder.Path() + "/s.json";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // sticker reads it.
    std::ofstream(path) << Sized(c.w, c.h);
    auto sticker = MakeSticker(path);
    EXPECT_FLOAT_EQ(sticker->StickerFitScale(1920, 1080), 1.0f);  // nothing loaded yet
    sticker->LoadAnimation();
    // Taken after loading but before the fit, because the fit puts new scale settings in place of
    // the old ones. Their ids and positions stay, yet a pointer fetched earlier no longer refers
    // to the sticker's current setting.
    auto before = sticker->GetSettings()[1];
    EXPECT_NEAR(sticker->StickerFitScale(1920, 1080), c.want, 1e-5);
    auto settings = sticker->GetSettings();
    EXPECT_NE(settings[1], before);
    EXPECT_EQ(settings[1]->GetId(), "sticker-hscale-option");
    EXPECT_EQ(settings[2]->GetId(), "sticker-vscale-option");
    EXPECT_NEAR(sticker->getSettingValueAtTime<ValueKey>(TimeKey(0.0), 2).Value(), c.want, 1e-5);
  }
}

TEST(TextStickerEffectTest, OnlySelfContainedSmallFilesLoad) {
  TempFolder folder;
  // A path without a file and an empty path both end quietly, with no animation and no exception.
  auto missing = MakeSticker(folder.Path() + "/none.json");
  missing->LoadAnimation();
  EXPECT_FALSE(missing->Animation().animation);
  auto none = MakeSticker("");
  none->LoadAnimation();
  EXPECT_FALSE(none->Animation().animation);

  // Past the cap, even when the file is an animation.
  const std::string big = folder.Path() + "/big.json";
  {
    std::string json = Sized(100, 100);
    // The padding alone is as long as the limit, so the file exceeds it whatever the fixture's own
    // size.
    json.insert(json.size() - 1, ",\"pad\":\"" + std::string(canvas::LottieAnimation::kMaxFileBytes, 'x') + "\"");
    std::ofstream(big) << json;
  }
  auto large = MakeSticker(big);
  large->LoadAnimation();
  EXPECT_FALSE(large->Animation().animation);

  // An image asset naming a file beside it draws nothing from that file.
  {
    canvas::Canvas2D red(10, 10);
    red.Clear(0xFFFF0000u);
    // The picture must really be there: without it the frame would be empty for the wrong reason.
    ASSERT_TRUE(red.Snapshot()->WritePng(folder.Path() + "/red.png"));
  }
  const std::string json =
      R"({"v":"5.5.2","fr":30,"ip":0,"op":30,"w":10,"h":10,"assets":[{"id":"img","w":10,"h":10,"u":")" +
      folder.Path() + R"(/","p":"red.png","e":0}],"layers":[{"ty":2,"ind":1,"refId":"img","ip":0,"op":30,"st":0,)" +
      R"("ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"p":{"a":0,"k":[0,0,0]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}}}]})";
  auto external = canvas::LottieAnimation::FromData(json);
  ASSERT_TRUE(external);
  auto frame = external->Render(0, 10, 10);
  ASSERT_TRUE(frame);
  // The fourth byte of pixel (5, 5) is its alpha. Had the red picture been drawn, it would cover
  // the whole 10 by 10 frame and this would not be zero.
  EXPECT_EQ(frame->Pixels()[5 * frame->Stride() + 5 * 4 + 3], 0);  // transparent
}

TEST(TextStickerEffectTest, TransformSlotsReportTheAnchorAtThePosition) {
  auto sticker = MakeSticker(kSquare);
  sticker->setSettingValueAtTime<PixPos>(PixPos(0.25f, 0.75f), TimeKey(0.0), 0);
  TextCtrlParams params;
  // A value that the call has to overwrite, so that the zero below is not just a default.
  params.anchorAngle = 9;
  sticker->transformAtTime(params, TimeKey(0.0));
  EXPECT_FLOAT_EQ(params.anchor[0], 0.25f);
  EXPECT_FLOAT_EQ(params.anchor[1], 0.75f);
  EXPECT_EQ(params.anchorAngle, 0.0f);
  // Before a frame was drawn the sticker has no size: the scales are left alone.
  params.size[0] = 0.5f;
  // The same call carries a size and an angle: the angle reaches setting 4, while the horizontal
  // scale keeps its initial -1.
  params.angle = 30;
  sticker->setTransformAtTime(params, TimeKey(0.0));
  EXPECT_EQ(sticker->getSettingValueAtTime<ValueKey>(TimeKey(0.0), 1).Value(), -1.0);
  EXPECT_FLOAT_EQ(sticker->getSettingValueAtTime<Angle>(TimeKey(0.0), 4).angle, 30.0f);
  EXPECT_TRUE(sticker->isSticker());
  EXPECT_FALSE(sticker->isText());
  EXPECT_EQ(sticker->GetGLCtrlName(), "TextStickerCtrl");
}

class TextStickerGLTest : public BlockEffectGLTest {};

// Bounds of the pixels whose alpha exceeds half, in canvas order (row 0 top).
struct Bounds {
  // Starts inside out, so the first pixel added sets all four sides. If none is added, right stays
  // at -1, which the drawing test uses to detect an empty picture. The sides are inclusive.
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
  void Add(int x, int y) {
    left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
  }
};

TEST_F(TextStickerGLTest, TheSquareAtTwoThirdsLandsWhereRlottiePutsIt) {
  auto sticker = MakeSticker(kSquare);
  // Explicit scales of 1 keep the sticker at its own 100 by 100 pixels instead of a fitted size,
  // as the comparison with rlottie's frame needs.
  for (size_t i : {1u, 2u}) sticker->setSettingValueAtTime<ValueKey>(ValueKey(1.0), TimeKey(0.0), i);
  const Picture frame = MakePicture(320, 180, false, [](int, int) { return Rgba{0, 0, 0, 1}; });
  auto info = Info(frame);
  info->firstViewWidth = 320;
  info->firstViewHeight = 180;
  // 2000 ms into the three-second animation is progress 2/3.
  info->times[1] = info->times[2] = info->times[3] = ValueKey(2000.0);
  auto out = sticker->Render(info, {});
  ASSERT_TRUE(out);
  const Picture got = Download(out, false);
  Bounds drawn;
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x)
      if (got.At(x, got.height - 1 - y)[3] > 0.5) drawn.Add(x, y);

  // rlottie's own frame 60 (2/3 of 90), placed by the matrix: centre to (160, 90).
  auto own = canvas::LottieAnimation::FromFile(kSquare);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->FrameAtProgress(2.0 / 3.0), 60u);
  auto image = own->Render(60, 100, 100);
  Bounds want;
  // A 100 by 100 picture centred on (160, 90) has its corner at (110, 40); these are the offsets
  // added to its pixels.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      if (image->Pixels()[y * image->Stride() + x * 4 + 3] > 127) want.Add(x + 110, y + 40);
  // Guards the comparison: two empty bounds would be equal and prove nothing.
  ASSERT_GE(want.right, 0);
  EXPECT_NEAR(drawn.left, want.left, 1);
  EXPECT_NEAR(drawn.right, want.right, 1);
  EXPECT_NEAR(drawn.top, want.top, 1);
  EXPECT_NEAR(drawn.bottom, want.bottom, 1);
  // Checks the place against a fixed number as well, so the test does not rest on rlottie's frame
  // alone.
  EXPECT_NEAR((drawn.left + drawn.right) / 2.0, 170, 1.5);

  // A sticker without a file shows nothing.
  EXPECT_EQ(MakeSticker("")->Render(info, {}), nullptr);
}

}  // namespace
