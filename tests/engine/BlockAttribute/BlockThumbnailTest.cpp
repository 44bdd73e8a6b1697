// The block's edited thumbnail on the real GL runtime (surfaceless EGL).

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Attribute/BlockAttribute/Block.h"
#include "BlockFixtures.h"
#include "common/ImageAI/ProcessingLog.h"
#include "engine/OpenGL/GLTestSupport.h"

namespace {

using namespace blockfixture;
using Pixel = std::vector<uint8_t>;  // RGBA
using Picture = std::vector<std::vector<Pixel>>;  // rows, top first

const Pixel kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};

// 4 x 2, every quarter its own colour.
Picture Source() { return {{kRed, kRed, kGreen, kGreen}, {kBlue, kBlue, kWhite, kWhite}}; }

// What the crop shows: mirrored first, then turned clockwise.
Picture Edited(Picture picture, bool flipX, bool flipY, int rotation) {
  // The order of the steps matters. Flipped and then turned by 270, the source has red and blue in
  // its top row; turned first and then flipped, it would have white and green there.
  if (flipX) {
    for (auto& row : picture) row = std::vector<Pixel>(row.rbegin(), row.rend());
  }
  if (flipY) picture = Picture(picture.rbegin(), picture.rend());
  // Brings the angle to 0 to 3 clockwise turns, negative angles included: -90 gives -1, then 3,
  // the same as 270.
  for (int turns = ((rotation / 90) % 4 + 4) % 4; turns > 0; --turns) {
    const size_t rows = picture.size(), columns = picture[0].size();
    Picture turned(columns, std::vector<Pixel>(rows));
    for (size_t r = 0; r < columns; ++r) {
      // The left column read upwards becomes the top row. For the source, rows 0 and 1 of the
      // result are blue, red and rows 2 and 3 are white, green.
      for (size_t c = 0; c < rows; ++c) turned[r][c] = picture[rows - 1 - c][r];
    }
    picture = turned;
  }
  return picture;
}

// Packs the rows without padding. Format 0 drops the alpha byte, so the 4 x 2 source takes 24
// bytes instead of 32.
std::vector<uint8_t> Bytes(const Picture& picture, int format) {
  std::vector<uint8_t> bytes;
  for (const auto& row : picture) {
    for (const auto& pixel : row) bytes.insert(bytes.end(), pixel.begin(), pixel.begin() + (format == 0 ? 3 : 4));
  }
  return bytes;
}

// An image without pixels gives an empty picture, which a comparison with the expected one reports
// as a difference.
Picture Read(const std::shared_ptr<HostImage>& image) {
  HostImageInfo info;
  auto* pixels = static_cast<const uint8_t*>(image->Request(&info, nullptr, nullptr));
  if (!pixels) return {};
  const int channels = info.format == 0 ? 3 : 4;
  Picture picture(info.height, std::vector<Pixel>(info.width));
  for (int y = 0; y < info.height; ++y) {
    for (int x = 0; x < info.width; ++x) {
      // Steps by the stride, so padding at the end of a row is skipped. Three-channel pixels get
      // alpha 255, which lets RGB and RGBA results be compared with the same opaque colours.
      const uint8_t* p = pixels + y * info.stride + x * channels;
      picture[y][x] = {p[0], p[1], p[2], channels == 4 ? p[3] : uint8_t(255)};
    }
  }
  return picture;
}

class BlockThumbnailTest : public GLTest {};

TEST_F(BlockThumbnailTest, ThumbnailIsTurnedAndFlippedLikeTheEnabledCrop) {
  struct Case {
    const char* name;
    bool cropEnabled;
    int rotation;
    bool flipX, flipY;
    int format;
  };
  // The disabled crop still carries a turn and a flip, so the case fails if the enabled flag is
  // ignored. The RGB case also covers a negative angle.
  const Case cases[] = {
      {"crop disabled: only the right way up", false, 90, true, false, 2},
      {"no turn", true, 0, false, false, 2},
      {"quarter turn", true, 90, false, false, 2},
      {"turn of 270 with a horizontal flip", true, 270, true, false, 2},
      {"half turn with a vertical flip", true, 180, false, true, 2},
      {"an RGB thumbnail", true, -90, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = VideoFile();
    file->SetThumbnail(MakePicture(Bytes(Source(), c.format), 4, 2, c.format));
    auto crop = MakeEffect<TestCropper>("crop", c.cropEnabled, 1.0, c.rotation, c.flipX, c.flipY);
    Block block(file, MakeAttribute(file, {crop}, {}));

    Picture expected = c.cropEnabled ? Edited(Source(), c.flipX, c.flipY, c.rotation) : Source();
    // Width is the number of columns and height the number of rows, so a quarter turn asks for 2 x
    // 4. Asking for the picture's own size avoids scaling, and the colours can be compared
    // exactly.
    const PairF size(static_cast<double>(expected[0].size()), static_cast<double>(expected.size()));
    auto image = block.EditedThumbnail(device_, size);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Read(image), expected);
  }
}

TEST_F(BlockThumbnailTest, ThumbnailIsReadBackAtTheRequestedSizeAndTheScreenshotIsLogged) {
  std::vector<ProcessingLog::Message> messages;
  // The callback refers to a local vector, so it is removed right after the call and before the
  // first assertion that could leave the test.
  ProcessingLog::Instance().SetMessageCallback([&](ProcessingLog::Message m) { messages.push_back(m); });
  auto file = VideoFile();
  file->SetThumbnail(MakePicture(Bytes(Source(), 2), 4, 2, 2));
  Block block(file, MakeAttribute(file, {MakeEffect<TestCropper>("crop", true, 1.0, 90, false, false)}, {}));

  // The quarter turn makes the picture 2 x 4; the request doubles both sides, so a result of the
  // unscaled size would be noticed.
  auto image = block.EditedThumbnail(device_, PairF(4.0, 8.0));
  ProcessingLog::Instance().SetMessageCallback(nullptr);
  ASSERT_NE(image, nullptr);
  HostImageInfo info;
  ASSERT_NE(image->Request(&info, nullptr, nullptr), nullptr);
  EXPECT_EQ(info.width, 4);
  EXPECT_EQ(info.height, 8);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Block Screenshot.");
  EXPECT_EQ(messages[0].level, 0);
}

TEST_F(BlockThumbnailTest, WithoutVideoOrWithoutPixelsTheThumbnailItselfIsReturned) {
  auto audioOnly = std::make_shared<MediaResource>(nullptr, std::make_shared<PlainAudioStream>(), "AUDIO");
  auto thumbnail = MakePicture(Bytes(Source(), 2), 4, 2, 2);
  audioOnly->SetThumbnail(thumbnail);
  Block audioBlock(audioOnly);
  // Compares the pointers: the very image that was set has to come back, not an equal copy.
  EXPECT_EQ(audioBlock.EditedThumbnail(device_, PairF(4.0, 2.0)), thumbnail);

  // A thumbnail still being made has no pixels to edit yet.
  auto file = VideoFile();
  auto pending = HostImage::Create(nullptr, "pending");
  file->SetThumbnail(pending);
  // This block does have video, so the missing pixels are what makes the thumbnail come back
  // unedited.
  Block videoBlock(file, MakeAttribute(file, {}, {}));
  EXPECT_EQ(videoBlock.EditedThumbnail(device_, PairF(4.0, 2.0)), pending);
}

}  // namespace
