// The application's crop effect: cropped sizes, ratio, turn and flip bookkeeping, the cache
// key, JSON, copies, and its two GL passes on a picture of four coloured quadrants.

#include "OpenGL/GLController/SimpleCropper.h"

#include <epoxy/gl.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Attribute/UniversalInfo.h"
#include "Base/BVException.h"
#include "Base/ValueJson.h"
#include "CropTestSupport.h"
#include "Decoder/VideoFrame.h"
#include "GLTestSupport.h"
#include "OpenGL/ImagePixelFormat.h"

namespace {

// The time at which the tests write and read settings.
const TimeKey kT0(0.0);

std::string KeyText(SimpleCropper& cropper) {
  rapidjson::Document doc;
  return CompactJsonText(cropper.SerializeValue(doc));
}

// Compares anchor and size alone; the offset and the two rotations are not looked at. The anchor
// serves as the centre here, which holds while the offset is zero.
void ExpectRect(const Rect2DInfo& rect, PairF centre, PairF size, const std::string& what) {
  EXPECT_NEAR(rect.anchor.x.Value(), centre.x.Value(), 1e-9) << what;
  EXPECT_NEAR(rect.anchor.y.Value(), centre.y.Value(), 1e-9) << what;
  EXPECT_NEAR(rect.size.x.Value(), size.x.Value(), 1e-9) << what;
  EXPECT_NEAR(rect.size.y.Value(), size.y.Value(), 1e-9) << what;
}

TEST(SimpleCropperTest, ANewEffectHasItsSixSettingsInOrderAndIsOff) {
  auto [attribute, cropper] = MakeCropper();
  const char* ids[] = {"SimpleCrop_Enable", "SimpleCrop_Rect",  "SimpleCrop_Ratio",
                       "SimpleCrop_HFlip",  "SimpleCrop_VFlip", "SimpleCrop_Rotation"};
  auto settings = cropper->GetSettings();
  ASSERT_EQ(settings.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(settings[i]->GetId(), ids[i]);
  // Pointer equality: the enable setting is the very object in the list, not a second one with the
  // same id.
  EXPECT_EQ(cropper->GetEnableSetting(), settings[0]);
  EXPECT_FALSE(cropper->IsEnabled(kT0));
  ExpectRect(CropRect(*cropper), PairF(0.5, 0.5), PairF(1, 1), "default rectangle");
  EXPECT_EQ(cropper->GetResourceName(), "SimpleCropper");
  EXPECT_EQ(cropper->GetGLCtrlName(), "SimpleCropperCtrl");
  EXPECT_FALSE(cropper->IsCropEditing());
}

TEST(SimpleCropperTest, CroppedSizeFollowsTheTable) {
  struct Case {
    const char* name;
    PairF source;
    bool enable;
    PairF rectSize;
    int ratio, rotation;
    bool hFlip, editing;
    PairF expected;
  };
  // The ratio cases start from the cropped height: 540 * 9 / 16 = 303.75 becomes the even 304, and
  // 540 * 16 / 9 = 960. A flip alone already counts as an active crop and evens 1921 x 1081 up to
  // 1922 x 1082, while the defaults and the editing view keep odd sides. 0.0001 of 1920 is 0.192
  // and is raised to 2. Empty or oversized rectangles fall back to the whole picture.
  const Case cases[] = {
      {"off", {1920, 1080}, false, {0.5, 0.5}, 0, 90, true, false, {1920, 1080}},
      {"on at defaults", {1921, 1081}, true, {1, 1}, 2, 0, false, false, {1921, 1081}},
      {"quarter turn", {1920, 1080}, true, {1, 1}, 0, 90, false, false, {1080, 1920}},
      {"flip evens odd sides", {1921, 1081}, true, {1, 1}, 0, 0, true, false, {1922, 1082}},
      {"9:16 from the height", {1920, 1080}, true, {0.5, 0.5}, 8, 0, false, false, {304, 540}},
      {"16:9 from the height", {1920, 1080}, true, {0.5, 0.5}, 2, 0, false, false, {960, 540}},
      {"unknown ratio is free", {1920, 1080}, true, {0.5, 0.25}, 42, 0, false, false, {960, 270}},
      {"at least 2", {1920, 1080}, true, {0.0001, 0.0001}, 0, 0, false, false, {2, 2}},
      {"editing shows the turned source", {1921, 1081}, true, {0.5, 0.5}, 0, 270, false, true, {1081, 1921}},
      {"no area is the whole picture", {1920, 1080}, true, {0, 0.5}, 0, 0, true, false, {1920, 1080}},
      {"larger than the picture is the whole picture", {1920, 1080}, true, {3, 3}, 0, 0, true, false, {1920, 1080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [attribute, cropper] = MakeCropper(c.source.x.ToInt(), c.source.y.ToInt());
    cropper->SetEnabled(c.enable, kT0);
    SetCropRect(*cropper, PairF(0.5, 0.5), c.rectSize);
    // Written straight into the settings, not through SetRatio, SetRotation or SetFlip. Those
    // would refit, turn or mirror the rectangle set just before, and the table's sizes would no
    // longer apply.
    cropper->GetRatioSetting()->SetValue(kT0, c.ratio);
    cropper->GetRotationSetting()->SetValue(kT0, c.rotation);
    cropper->GetHFlipSetting()->SetValue(kT0, c.hFlip);
    cropper->SetCropEditing(c.editing);
    const PairF size = cropper->GetCroppedSize(c.source);
    EXPECT_EQ(size.x.Value(), c.expected.x.Value());
    EXPECT_EQ(size.y.Value(), c.expected.y.Value());
  }
}

TEST(SimpleCropperTest, ANonFiniteRectangleStandsForTheWholePicture) {
  auto [attribute, cropper] = MakeCropper();
  cropper->SetEnabled(true, kT0);
  // Infinity passes a plain "greater than zero" test for area, so it needs handling of its own;
  // the finite height is not used either.
  SetCropRect(*cropper, PairF(0.5, 0.5), PairF(std::numeric_limits<double>::infinity(), 0.5));
  const PairF size = cropper->GetCroppedSize(PairF(1920, 1080));
  EXPECT_EQ(size.x.Value(), 1920);
  EXPECT_EQ(size.y.Value(), 1080);
}

TEST(SimpleCropperTest, WithoutAVideoStreamEveryRatioIsFree) {
  // Zero by zero stands for a picture whose size is unknown. A ratio in pixels cannot be turned
  // into canvas fractions without it.
  auto [attribute, cropper] = MakeCropper(0, 0);
  cropper->SetEnabled(true, kT0);
  SetCropRect(*cropper, PairF(0.5, 0.5), PairF(0.5, 0.5));
  cropper->SetRatio(SIMPLE_CROP_16_9);
  EXPECT_EQ(cropper->GetRatio(), SIMPLE_CROP_16_9);
  ExpectRect(CropRect(*cropper), PairF(0.5, 0.5), PairF(0.5, 0.5), "rectangle kept");
  // The code 16:9 is stored and returned, but its numeric value is 0, meaning free. The source
  // 1000 x 1000 is therefore simply halved.
  EXPECT_EQ(cropper->GetRatioValue(), 0.0);
  EXPECT_EQ(cropper->GetCroppedSize(PairF(1000, 1000)).x.Value(), 500);
}

TEST(SimpleCropperTest, SetRatioRefitsAroundTheCentre) {
  struct Case {
    const char* name;
    int startRatio;
    PairF centre, size;
    int ratio;
    PairF expectedCentre, expectedSize;
    int expectedRatio;
  };
  // In pixels of 1920 x 1080: 1:1 from the full picture can take 1080 of width, 1080 / 1920 =
  // 0.5625. 16:9 widens 480 x 540 to 960 x 540. 3:4 raises 480 x 270 to 480 x 640. With no width,
  // the height of 540 px gives 540 / 1920 = 0.28125. An unknown code is stored without a refit,
  // but with no area at all even the code stays at 3.
  const Case cases[] = {
      {"1:1 cannot grow, so shrinks", 0, {0.5, 0.5}, {1, 1}, SIMPLE_CROP_1_1, {0.5, 0.5}, {0.5625, 1}, 5},
      {"16:9 widens", 0, {0.5, 0.5}, {0.25, 0.5}, SIMPLE_CROP_16_9, {0.5, 0.5}, {0.5, 0.5}, 2},
      {"3:4 heightens", 0, {0.5, 0.5}, {0.25, 0.25}, SIMPLE_CROP_3_4, {0.5, 0.5}, {0.25, 640.0 / 1080.0}, 6},
      {"source ratio keeps the whole picture", 0, {0.5, 0.5}, {1, 1}, SIMPLE_CROP_SOURCE, {0.5, 0.5}, {1, 1}, 1},
      {"free changes only the code", 2, {0.3, 0.4}, {0.2, 0.1}, SIMPLE_CROP_FREE, {0.3, 0.4}, {0.2, 0.1}, 0},
      {"unknown code changes only the code", 2, {0.3, 0.4}, {0.2, 0.1}, 9, {0.3, 0.4}, {0.2, 0.1}, 9},
      {"no area changes nothing", 3, {0.3, 0.4}, {0, 0}, SIMPLE_CROP_1_1, {0.3, 0.4}, {0, 0}, 3},
      {"no width takes it from the height", 0, {0.5, 0.5}, {0, 0.5}, SIMPLE_CROP_1_1, {0.5, 0.5}, {0.28125, 0.5}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [attribute, cropper] = MakeCropper(1920, 1080);
    // Stored directly, so that the start ratio does not refit anything before the call under test.
    cropper->GetRatioSetting()->SetValue(kT0, c.startRatio);
    SetCropRect(*cropper, c.centre, c.size);
    cropper->SetRatio(c.ratio);
    ExpectRect(CropRect(*cropper), c.expectedCentre, c.expectedSize, c.name);
    EXPECT_EQ(cropper->GetRatio(), c.expectedRatio);
  }
}

TEST(SimpleCropperTest, SetRotationTurnsTheRectangleAndTransposesTheRatio) {
  struct Case {
    const char* name;
    int from, to;
    int storedRotation, ratio;
    PairF centre, size;
    int ratioCode;
  };
  // The rectangle starts at centre 0.2, 0.3 with size 0.5 x 0.4. A turn by 90 maps x, y to y, 1 -
  // x, giving 0.3, 0.8, and swaps the sides; 270 gives 1 - y, x. The step from the old angle
  // counts, so 270 to 360 turns by 90 although 0 is stored. On odd quarter turns ratio codes swap
  // as 2 and 8, 3 and 7, 4 and 6, with 5 (1:1) its own partner.
  const Case cases[] = {
      {"0 to 90", 0, 90, 90, 2, {0.3, 0.8}, {0.4, 0.5}, 8},
      {"270 to 360 turns by 90", 270, 360, 0, 2, {0.3, 0.8}, {0.4, 0.5}, 8},
      {"0 to 180", 0, 180, 180, 2, {0.8, 0.7}, {0.5, 0.4}, 2},
      {"0 to 270", 0, 270, 270, 3, {0.7, 0.2}, {0.4, 0.5}, 7},
      {"450 is 90", 0, 450, 90, 4, {0.3, 0.8}, {0.4, 0.5}, 6},
      {"-90 is 270", 0, -90, 270, 5, {0.7, 0.2}, {0.4, 0.5}, 5},
      {"45 is 0: nothing turns", 0, 45, 0, 2, {0.2, 0.3}, {0.5, 0.4}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [attribute, cropper] = MakeCropper();
    // The start angle goes into the setting directly; through SetRotation it would already turn
    // the rectangle and change the ratio.
    cropper->GetRotationSetting()->SetValue(kT0, c.from);
    cropper->GetRatioSetting()->SetValue(kT0, c.ratio);
    SetCropRect(*cropper, PairF(0.2, 0.3), PairF(0.5, 0.4));
    cropper->SetRotation(c.to);
    EXPECT_EQ(cropper->GetRotation(), c.storedRotation);
    EXPECT_EQ(cropper->GetRatio(), c.ratioCode);
    ExpectRect(CropRect(*cropper), c.centre, c.size, c.name);
  }

  // Four quarter turns bring back the rectangle.
  auto [attribute, cropper] = MakeCropper();
  SetCropRect(*cropper, PairF(0.2, 0.3), PairF(0.5, 0.4));
  // Each call turns by the 90 degrees since the previous angle. The last one passes 360, which is
  // stored as 0, so the sum is a full circle.
  for (int angle = 90; angle <= 360; angle += 90) cropper->SetRotation(angle);
  ExpectRect(CropRect(*cropper), PairF(0.2, 0.3), PairF(0.5, 0.4), "full turn");
}

TEST(SimpleCropperTest, SetFlipMirrorsTheCentreInTheSourcesOrientation) {
  struct Case {
    const char* name;
    int rotation;
    bool h, v;
    PairF centre;
  };
  // The rectangle lives in the turned picture, while the flips belong to the source. At 90 or 270
  // degrees the source's horizontal axis runs vertically, so a horizontal flip mirrors y: 0.3
  // becomes 0.7 and x stays 0.2. At 0 and 180 it mirrors x.
  const Case cases[] = {
      {"h at 0", 0, true, false, {0.8, 0.3}},     {"v at 0", 0, false, true, {0.2, 0.7}},
      {"h at 90", 90, true, false, {0.2, 0.7}},   {"v at 270", 270, false, true, {0.8, 0.3}},
      {"both at 180", 180, true, true, {0.8, 0.7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [attribute, cropper] = MakeCropper();
    cropper->GetRotationSetting()->SetValue(kT0, c.rotation);
    SetCropRect(*cropper, PairF(0.2, 0.3), PairF(0.5, 0.4));
    cropper->SetFlip(c.h, c.v);
    bool h = false, v = false;
    cropper->GetFlip(h, v);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(v, c.v);
    ExpectRect(CropRect(*cropper), c.centre, PairF(0.5, 0.4), c.name);
    // Flipping back restores the centre.
    cropper->SetFlip(false, false);
    // Setting both flips to false mirrors back the axes that had been flipped. SetFlip thus acts
    // on the change from the stored flags, not on the flags passed.
    ExpectRect(CropRect(*cropper), PairF(0.2, 0.3), PairF(0.5, 0.4), c.name);
  }
}

TEST(SimpleCropperTest, TheCacheKeyIgnoresEverythingWhileDisabled) {
  auto [freshAttribute, fresh] = MakeCropper();
  auto [attribute, cropper] = MakeCropper();
  SetCropRect(*cropper, PairF(0.25, 0.5), PairF(0.5, 0.5));
  cropper->SetFlip(true, false);
  cropper->SetRotation(90);
  // Rectangle, flip and turn were all changed, yet a disabled crop draws nothing different, so its
  // key has to match that of an untouched effect.
  EXPECT_EQ(KeyText(*cropper), KeyText(*fresh));
  // The exact text pins member order and number format as well as the values. The ratio is not
  // part of the key.
  EXPECT_EQ(KeyText(*fresh),
            R"({"rect":{"anchor":{"x":0.5,"y":0.5},"anchorRotate":0.0,"centerOffset":{"x":0.0,"y":0.0},)"
            R"("centerRotate":0.0,"size":{"x":1.0,"y":1.0}},"bHFlip":false,"bVFlip":false,"rotation":0})");
  cropper->SetEnabled(true, kT0);
  const std::string on = KeyText(*cropper);
  EXPECT_NE(on.find(R"("bHFlip":true)"), std::string::npos) << on;
  EXPECT_NE(on.find(R"("rotation":90)"), std::string::npos) << on;
  // The turn by 90 swaps the sides, but with 0.5 x 0.5 this does not show.
  EXPECT_NE(on.find(R"("size":{"x":0.5,"y":0.5})"), std::string::npos) << on;
}

TEST(SimpleCropperTest, SettingsRoundTripThroughJsonAndASavedTurnIsBroughtToAQuarter) {
  auto [attribute, cropper] = MakeCropper();
  cropper->SetEnabled(true, kT0);
  SetCropRect(*cropper, PairF(0.25, 0.75), PairF(0.5, 0.25));
  cropper->GetRatioSetting()->SetValue(kT0, 4);
  cropper->GetHFlipSetting()->SetValue(kT0, true);
  cropper->GetRotationSetting()->SetValue(kT0, 270);
  rapidjson::Document doc;
  rapidjson::Value saved = cropper->Serialize(doc);
  // A reference into the saved document: the angle written through it further down is what the
  // second Unserialize reads.
  rapidjson::Value& settings = saved["settings"];
  // The JSON types are checked because a bool saved as a number, or a code saved as a double,
  // could still survive this round trip unnoticed.
  EXPECT_TRUE(settings["SimpleCrop_Enable"]["constantValue"].IsBool());
  EXPECT_TRUE(settings["SimpleCrop_Ratio"]["constantValue"].IsInt());
  EXPECT_TRUE(settings["SimpleCrop_Rect"]["constantValue"]["anchor"].IsObject());

  auto [otherAttribute, read] = MakeCropper();
  read->Unserialize(saved);
  EXPECT_EQ(KeyText(*read), KeyText(*cropper));
  // Checked separately, since the key text compared above does not contain the ratio.
  EXPECT_EQ(read->GetRatio(), 4);

  // A turn that is no quarter turn, from a file, is stored as SetRotation would store it.
  settings["SimpleCrop_Rotation"]["constantValue"].SetInt(-100);
  read->Unserialize(saved);
  // -100 degrees is 260 on the circle, which goes down to the quarter turn below it, 180, not to
  // the nearest one, 270.
  EXPECT_EQ(read->GetRotationSetting()->GetValue(kT0), 180);
}

TEST(SimpleCropperTest, RectangleSettingJsonNeedsBothKeys) {
  auto [attribute, cropper] = MakeCropper();
  auto setting = cropper->GetRectSetting();
  rapidjson::Document doc;
  // Each text has one of the two required keys and lacks the other, so neither can be optional.
  for (const char* json : {R"({"constantValue": {}})", R"({"EffectSettingBase": {}})"}) {
    doc.Parse(json);
    try {
      setting->Unserialize(doc);
      // Reached when nothing was thrown; without it a silent success would pass the test.
      ADD_FAILURE() << json;
    } catch (const SerializationException& e) {
      EXPECT_NE(std::string(e.what()).find("value lost key information"), std::string::npos) << e.what();
    }
  }
  doc.Parse(R"({"x": 1})");
  // The preset reader refuses an object without the expected content in the same way.
  EXPECT_THROW(setting->PresetUnserialize(doc, kT0, kT0), SerializationException);
  // Equality and order are the rectangle's own.
  SetCropRect(*cropper, PairF(0.5, 0.5), PairF(1.0 + 1e-12, 1.0));
  // The width is off by 1e-12, within the tolerance of the rectangle's comparison, so the setting
  // still counts as being at its default.
  EXPECT_TRUE(setting->IsDefault());
  EXPECT_TRUE(setting->IsValidValue(Rect2DInfo()));
}

TEST(SimpleCropperTest, CopiesCarryTheEditingFlagAndAnotherPictureFreesTheRatio) {
  auto [attribute, cropper] = MakeCropper(1920, 1080);
  SetCropRect(*cropper, PairF(0.4, 0.5), PairF(0.5, 0.5));
  // Set directly: SetRatio would refit the rectangle, and the copies are to be compared with the
  // 0.4, 0.5 centre set above.
  cropper->GetRatioSetting()->SetValue(kT0, SIMPLE_CROP_16_9);
  cropper->SetCropEditing(true);

  auto clone = std::dynamic_pointer_cast<SimpleCropper>(cropper->Clone(nullptr));
  ASSERT_TRUE(clone);
  EXPECT_TRUE(clone->IsCropEditing());
  EXPECT_EQ(KeyText(*clone), KeyText(*cropper));

  auto [sameAttribute, same] = MakeCropper(1920, 1080);
  EXPECT_TRUE(same->ValueCopy(cropper, nullptr));
  EXPECT_EQ(same->GetRatio(), SIMPLE_CROP_16_9);
  EXPECT_TRUE(same->IsCropEditing());

  // A picture of 1280 x 1024 has another aspect, so the same fractions no longer form a 16:9
  // rectangle. The copy keeps the rectangle and gives up the ratio code instead.
  auto [otherAttribute, other] = MakeCropper(1280, 1024);
  EXPECT_TRUE(other->ValueCopy(cropper, nullptr));
  EXPECT_EQ(other->GetRatio(), SIMPLE_CROP_FREE);
  ExpectRect(CropRect(*other), PairF(0.4, 0.5), PairF(0.5, 0.5), "rectangle kept");
}

// 8 x 4, rows bottom-up: red bottom-left, green bottom-right, blue top-left, white top-right.
std::vector<uint8_t> Quadrants() {
  std::vector<uint8_t> bytes;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Four columns and two rows per quadrant. Rows are appended from the bottom, in the order GL
      // stores and reads them back.
      const bool right = x >= 4, top = y >= 2;
      std::array<uint8_t, 4> c = top ? (right ? std::array<uint8_t, 4>{255, 255, 255, 255}
                                              : std::array<uint8_t, 4>{0, 0, 255, 255})
                                     : (right ? std::array<uint8_t, 4>{0, 255, 0, 255}
                                              : std::array<uint8_t, 4>{255, 0, 0, 255});
      bytes.insert(bytes.end(), c.begin(), c.end());
    }
  }
  return bytes;
}

using Pixels = std::vector<std::array<uint8_t, 4>>;

// Gives the render tests their input frame and a way to read a result back as bytes. Input fills a
// temporary frame of the device with the quadrants; ReadFrame attaches a frame's texture to a
// short-lived framebuffer object and sizes the buffer from the frame itself.
class SimpleCropperRenderTest : public GLTest {
 protected:
  std::shared_ptr<VideoFrame> Input() {
    auto frame = device_->GetTempFrame(PairF(8, 4), PIXEL_FORMAT_RGBA);
    EXPECT_TRUE(frame && frame->Texture()->Create(Quadrants().data(), 8, 4, 1, PIXEL_FORMAT_RGBA));
    return frame;
  }
  Pixels ReadFrame(const std::shared_ptr<VideoFrame>& frame) {
    const int w = frame->Size().x.ToInt(), h = frame->Size().y.ToInt();
    Pixels pixels(static_cast<size_t>(w * h));
    FrameBufferObject fbo;
    EXPECT_TRUE(fbo.AttachTexture(frame->Texture(), 0, false));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reads from the framebuffer bound by AttachTexture just before, so it must come before
    // Unbind. The first pixel is the bottom-left one, the last the top-right.
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    fbo.Unbind(false);
    return pixels;
  }
};

TEST_F(SimpleCropperRenderTest, MirrorTurnAndCropPassesPickTheRightQuadrant) {
  using Colour = std::array<uint8_t, 4>;
  const Colour red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};
  struct Case {
    const char* name;
    PairF centre;
    bool h, v;
    int rotation;
    bool editing;
    PairF size;
    Colour first;  // the output's bottom-left pixel
    Colour last;   // its top-right pixel
  };
  // Flip and turn come before the crop. Mirrored left-right, the bottom-left quarter therefore
  // shows green. A quarter turn makes the picture 4 x 8 and moves red to the top left and green to
  // the bottom left, so the half-size crop is 2 x 4. While editing, the crop is left out: the
  // whole turned picture has green at the bottom left and blue at the top right.
  const Case cases[] = {
      {"bottom-left", {0.25, 0.25}, false, false, 0, false, {4, 2}, red, red},
      {"top-right", {0.75, 0.75}, false, false, 0, false, {4, 2}, white, white},
      {"mirrored left-right", {0.25, 0.25}, true, false, 0, false, {4, 2}, green, green},
      {"mirrored top-bottom", {0.25, 0.25}, false, true, 0, false, {4, 2}, blue, blue},
      {"quarter turn: bottom-left goes top-left", {0.25, 0.75}, false, false, 90, false, {2, 4}, red, red},
      {"quarter turn: bottom-right goes bottom-left", {0.25, 0.25}, false, false, 90, false, {2, 4}, green, green},
      {"editing shows the whole turned picture", {0.25, 0.25}, false, false, 90, true, {4, 8}, green, blue},
  };
  auto info = std::make_shared<UniversalInfo>(device_, PairF(8, 4));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [attribute, cropper] = MakeCropper(8, 4);
    cropper->SetEnabled(true, kT0);
    SetCropRect(*cropper, c.centre, PairF(0.5, 0.5));
    // Stored without SetFlip or SetRotation, which would move the centre; the table gives it in
    // the final, turned picture.
    cropper->GetHFlipSetting()->SetValue(kT0, c.h);
    cropper->GetVFlipSetting()->SetValue(kT0, c.v);
    cropper->GetRotationSetting()->SetValue(kT0, c.rotation);
    cropper->SetCropEditing(c.editing);
    std::shared_ptr<VideoFrame> input = Input();
    std::shared_ptr<VideoFrame> output = cropper->Render(info, {input});
    ASSERT_TRUE(output);
    // A new frame is required here. Getting the input back would mean that the effect passed it on
    // undrawn.
    ASSERT_NE(output, input);
    EXPECT_EQ(output->Size().x.Value(), c.size.x.Value());
    EXPECT_EQ(output->Size().y.Value(), c.size.y.Value());
    const Pixels pixels = ReadFrame(output);
    // First and last pixel are opposite corners of the output. Where a single quadrant is cropped
    // both must have its colour, so a crop shifted by a pixel towards either corner shows.
    EXPECT_EQ(pixels.front(), c.first);
    EXPECT_EQ(pixels.back(), c.last);
  }
}

TEST_F(SimpleCropperRenderTest, AnInactiveCropPassesTheInputOn) {
  auto info = std::make_shared<UniversalInfo>(device_, PairF(8, 4));
  auto [attribute, cropper] = MakeCropper(8, 4);
  std::shared_ptr<VideoFrame> input = Input();
  SetCropRect(*cropper, PairF(0.25, 0.25), PairF(0.5, 0.5));
  // Compares the pointers: the same frame is handed on without a copy. The rectangle is already a
  // quarter of the picture, so the switch alone decides.
  EXPECT_EQ(cropper->Render(info, {input}), input) << "switched off";
  cropper->SetEnabled(true, kT0);
  SetCropRect(*cropper, PairF(0.5, 0.5), PairF(1, 1));
  // Enabled, but with the full rectangle and no flip or turn there is nothing to draw, and the
  // input comes back again.
  EXPECT_EQ(cropper->Render(info, {input}), input) << "at its defaults";
  EXPECT_EQ(cropper->Render(info, {}), nullptr) << "no input";
}

}  // namespace
