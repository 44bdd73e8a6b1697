// The frame-interpolation filter on real GL devices and the real ONNX Runtime back-end, with a
// generated model whose answer is the two frames averaged by the time step.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Attribute/UniversalInfo.h"
#include "Decoder/CVFrame.h"
#include "Decoder/VideoStream.h"
#include "FrameInterpolationTestSupport.h"
#include "common/ImageAI/AIInferenceService.h"
#include "common/ImageAI/ModelSource.h"
#include "common/ImageAI/OnnxModelFile.h"
#include "common/RenderTarget.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/ImagePixelFormat.h"
#include "engine/OpenGL/GLTestSupport.h"
#include "support/TempFolder.h"

namespace {

// A stream with no media behind it, used only to carry the alpha flag. Info attaches it when a
// case wants transparency kept.
class AlphaStream : public VideoStream {
 public:
  AlphaStream() { alpha_ = true; }
  bool IsAVStream() const override { return false; }
};

// An RGBA picture: a pattern of its own per seed, or one colour when uniform.
cv::Mat Picture(int width, int height, int seed, bool uniform) {
  cv::Mat mat(height, width, CV_8UC4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (uniform) {
        // The products must stay within a byte, which holds for seeds 0 to 3. Seed 0 gives (40,
        // 200, 120, 255) and seed 1 gives (100, 150, 120, 175).
        mat.at<cv::Vec4b>(y, x) = cv::Vec4b(40 + 60 * seed, 200 - 50 * seed, 120, 255 - 80 * seed);
      } else {
        // The masks wrap the colour ramps at 256, and the steps depend on the seed, so two seeds
        // differ over most of the picture. Alpha stays between 128 and 255 and changes every 8
        // columns.
        mat.at<cv::Vec4b>(y, x) = cv::Vec4b(static_cast<uint8_t>((x * (3 + seed)) & 255),
                                            static_cast<uint8_t>((y * (5 + seed)) & 255),
                                            static_cast<uint8_t>((x + y + 97 * seed) & 255),
                                            static_cast<uint8_t>(255 - ((x / 8 + 40 * seed) & 127)));
      }
    }
  }
  return mat;
}

// The clone gives the frame pixels of its own, so the caller's matrix can serve as the expected
// picture afterwards.
std::shared_ptr<CVFrame> HostFrame(const cv::Mat& mat) { return CVFrame::Create(std::make_shared<cv::Mat>(mat.clone())); }

// Builds the effect on a real GL device, with a scripted model list and one inference service per
// test. The name "fi_average" ties three places together: the bundled model, the key text and the
// model file opened in ReadyEffect.
class FrameInterpolationFilterTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    bundle_.Add("interpolate_average.onnx", "fi_average");
    ai_.keyText = "fi_average";
    ai_.LoadInferenceLibraries({});
    service_ = std::make_unique<AIInferenceService>(ai_);
  }
  void TearDown() override {
    // Torn down in the reverse order of SetUp: the service was built on ai_, so it goes before the
    // model is released, and the GL device goes last.
    service_.reset();
    ai_.ReleaseModel();
    GLTest::TearDown();
  }

  // An enabled effect prepared for frameSize frames with a model of modelWidth x modelHeight.
  std::shared_ptr<VideoFrameInterpolation> ReadyEffect(PairF frameSize, int modelWidth, int modelHeight) {
    // The offered model size has to be in place before Init and CurrentOperations, which settle
    // the model the effect asks for. The width check below confirms that this size was taken.
    ai_.sizes = {{modelWidth, modelHeight}};
    auto effect = fi_test::NewEffect();
    effect->SetImageAI(&ai_);
    effect->SetInferenceService(service_.get());
    effect->SetEnabled(true);
    effect->Init(frameSize);
    std::vector<VideoAIEffect::Operation> operations = effect->CurrentOperations(0, nullptr, frameSize);
    EXPECT_EQ(operations.at(0).key->ModelInWidth(), modelWidth);
    // The operation arrives with a key but needs its model source filled in before it goes back
    // through SetModels.
    operations[0].source = std::make_shared<ModelSource>(*operations[0].key, std::make_shared<OnnxModelFile>("fi_average"));
    EXPECT_TRUE(effect->SetModels(operations));
    return effect;
  }

  std::shared_ptr<UniversalInfo> Info(bool alpha) {
    auto info = std::make_shared<UniversalInfo>(device_, PairF(64.0, 64.0));
    info->isExport = true;
    if (alpha) info->videoStream = std::make_shared<AlphaStream>();
    return info;
  }

  // t is the place between the two frames: 0 is the first, 1 the second, and 0.25 weighs them 0.75
  // to 0.25.
  static std::shared_ptr<RenderTarget> Pair(std::shared_ptr<VideoFrame> first, std::shared_ptr<VideoFrame> second,
                                            double t) {
    auto input = std::make_shared<RenderTarget>();
    input->SetFrame(std::move(first), std::move(second), ValueKey(t));
    return input;
  }

  fi_test::BundleFolder bundle_;
  fi_test::ScriptedImageAI ai_;
  // Declared after ai_, so it is also destroyed before it if TearDown has not reset it.
  std::unique_ptr<AIInferenceService> service_;
};

TEST_F(FrameInterpolationFilterTest, InterpolatedFrameIsTheWeightedPairAlongEveryFitting) {
  struct Case {
    const char* name;
    int width;
    int height;
    int modelWidth;
    int modelHeight;
    bool alpha;
    bool uniform;  // stretched frames are compared on flat colours, which scaling keeps exactly
  };
  // The sizes pick the fitting: 1280x720 needs 48 more rows, 1080x1920 has to be turned and then
  // needs 8 more, and 3840x2160 is larger than the model and must be scaled.
  const Case cases[] = {
      // The big frames are slow on the CPU back-end: each fitting once, alpha on two of them.
      {"pad", 1280, 720, 1280, 768, false, false},
      {"pad with alpha", 1280, 720, 1280, 768, true, false},
      {"turn and pad with alpha", 1080, 1920, 1920, 1088, true, false},
      {"stretch", 3840, 2160, 1920, 1088, false, true},
      {"as it is, with alpha", 320, 192, 320, 192, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto effect = ReadyEffect(PairF(c.width, c.height), c.modelWidth, c.modelHeight);
    // The two patterns differ strongly, so with skipping on the pair could be taken for a scene
    // cut and answered with one of its own frames.
    effect->SetSkipTransitions(false);
    const cv::Mat a = Picture(c.width, c.height, 0, c.uniform);
    const cv::Mat b = Picture(c.width, c.height, 1, c.uniform);
    std::shared_ptr<VideoFrame> picture = effect->RunInference(Info(c.alpha), {Pair(HostFrame(a), HostFrame(b), 0.25)});
    std::string message;
    ASSERT_EQ(effect->GetInferFlag(&message), 0) << message;
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(picture->HasTexture()) << "the inference result, not the fallback frame";
    std::shared_ptr<CVFrame> host = CVFrame::Download(device_, picture);
    ASSERT_NE(host, nullptr);
    // A reference into the host frame, which must stay alive through the comparison loop.
    const cv::Mat& result = *host->GetMat();
    ASSERT_EQ(result.cols, c.width);
    ASSERT_EQ(result.rows, c.height);
    // Without alpha the result is the model's picture, opaque.
    ASSERT_EQ(result.type(), CV_8UC4);
    for (int y = 0; y < c.height; ++y) {
      const uint8_t* got = result.ptr<uint8_t>(y);
      for (int x = 0; x < c.width; ++x) {
        const cv::Vec4b pa = a.at<cv::Vec4b>(y, x);
        const cv::Vec4b pb = b.at<cv::Vec4b>(y, x);
        for (int i = 0; i < 4; ++i) {
          // On the flat colours the first channel should be 0.75 * 40 + 0.25 * 100 = 55. Without
          // alpha the fourth channel is expected to be opaque whatever the sources held.
          const double want = i < 3 || c.alpha ? 0.75 * pa[i] + 0.25 * pb[i] : 255.0;
          const int value = got[x * 4 + i];
          // One level of slack covers the rounding to bytes: the second flat channel works out at
          // 187.5 and may be stored as 187 or 188.
          if (std::abs(value - want) > 1.0) {
            // FAIL leaves the test at the first wrong pixel, which avoids a message for every
            // pixel of a large frame.
            FAIL() << "pixel " << x << "," << y << " channel " << i << ": " << value << " for " << want;
          }
        }
      }
    }
    // The output size follows the frame, not the model, so the padding must have been cut off and
    // the turn or scaling undone.
    EXPECT_EQ(effect->GetOutputSize(), PairF(c.width, c.height));
  }
}

TEST_F(FrameInterpolationFilterTest, EndsDisabledAndMissingFramesQueueNothing) {
  auto effect = ReadyEffect(PairF(64, 48), 128, 128);
  auto a = HostFrame(Picture(64, 48, 0, false));
  auto b = HostFrame(Picture(64, 48, 1, false));
  struct Case {
    const char* name;
    bool enabled;
    std::shared_ptr<VideoFrame> second;
    double t;
    std::shared_ptr<VideoFrame> expected;
  };
  // Close to either end the nearer frame is passed on untouched. A missing second frame or a
  // disabled effect gives the first one, even at t = 1.
  const Case cases[] = {
      {"t near 0", true, b, 0.000005, a},
      {"t near 1", true, b, 0.999995, b},
      {"no second frame", true, nullptr, 0.5, a},
      {"disabled at t = 1", false, b, 1.0, a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    effect->SetEnabled(c.enabled);
    auto target = std::make_shared<RenderTarget>();
    ASSERT_TRUE(effect->Filter(Info(false), {Pair(a, c.second, c.t)}, target));
    EXPECT_EQ(target->GetInferState(nullptr), 0) << "no job";
    std::shared_ptr<VideoFrame> next;
    ValueKey position(1.0);
    // Pointer equality shows that the source frame itself was passed on, without conversion or
    // copy.
    EXPECT_EQ(target->GetFrame(next, position), c.expected);
  }

  // An empty first frame fails; so does a pair whose similarity probe cannot be drawn.
  effect->SetEnabled(true);
  LogCapture log;
  auto target = std::make_shared<RenderTarget>();
  // The middle position matters: near 0 or 1 the pair could be answered without reaching the check
  // that is wanted here.
  EXPECT_FALSE(effect->Filter(Info(false), {Pair(std::make_shared<VideoFrame>(), b, 0.5)}, target));
  EXPECT_TRUE(log.Contains("VideoFrameInterpolation vFrame0 is empty.", LOG_ERR));
  // Single-pixel frames are valid input but too small for the similarity probe, which makes Filter
  // fail instead of guessing whether the scenes match.
  auto dot0 = HostFrame(Picture(1, 1, 0, false));
  auto dot1 = HostFrame(Picture(1, 1, 1, false));
  EXPECT_FALSE(effect->Filter(Info(false), {Pair(dot0, dot1, 0.5)}, target));
  EXPECT_TRUE(log.Contains("cannot draw the SSIM probe", LOG_ERR));
  EXPECT_EQ(target->GetInferState(nullptr), 0) << "the output is left untouched";
}

// Frames of two unrelated generated scenes: three of a test pattern, then three of a fractal; then
// two of one churning scene, a blurred test pattern under specks of its own in each frame (as
// bubbles or spray change every detail while the scene stays).
class SceneCut {
 public:
  // The pictures are generated once per process, on first use. If that fails, the list stays
  // short, so a caller must check its length before indexing.
  static const SceneCut& Get() {
    static SceneCut cut;
    return cut;
  }
  std::vector<cv::Mat> frames;

 private:
  SceneCut() {
    const std::string pattern = folder_.Path() + "/frame_%02d.png";
    // At 10 frames a second, 0.3 seconds are three frames per scene. The fractal source has no end
    // of its own, so the trim is what stops it. The files are numbered 1 to 6.
    const std::string command =
        "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=256x144:rate=10:duration=0.3 "
        "-f lavfi -i mandelbrot=size=256x144:rate=10 -filter_complex "
        "\"[1]trim=duration=0.3,setpts=PTS-STARTPTS[m];[0][m]concat=n=2:v=1[v]\" -map \"[v]\" \"" +
        pattern + "\"";
    if (std::system(command.c_str()) != 0) return;
    for (int seed = 1; seed <= 2; ++seed) {
      // The seed changes only the specks, not the blurred background. Numbering starts at 6 +
      // seed, so the two pictures become files 7 and 8 after the first six.
      const std::string churning =
          "ffmpeg -v error -nostdin -y -filter_complex \"smptebars=size=256x144:rate=10,gblur=sigma=12,format=rgb24[b];"
          "life=size=128x72:rate=10:ratio=0.1:mold=0:random_seed=" + std::to_string(seed) +
          ",scale=256x144:flags=neighbor,format=rgb24[l];[b][l]blend=all_mode=lighten\" -frames:v 1 -start_number " + std::to_string(6 + seed) +
          " \"" + pattern + "\"";
      if (std::system(churning.c_str()) != 0) return;
    }
    // File numbers start at 1 and the vector at 0: entries 0 to 2 are the test pattern, 3 to 5 the
    // fractal, 6 and 7 the churning scene.
    for (int i = 1; i <= 8; ++i) {
      char name[32];
      std::snprintf(name, sizeof(name), "/frame_%02d.png", i);
      cv::Mat bgr = cv::imread(folder_.Path() + name, cv::IMREAD_COLOR);
      if (bgr.empty()) return;
      cv::Mat rgba;
      // imread delivers BGR without alpha; the conversion swaps the channels and adds an opaque
      // fourth one, as the frames here need RGBA.
      cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
      frames.push_back(rgba);
    }
  }
  TempFolder folder_;
};

TEST_F(FrameInterpolationFilterTest, PairAcrossASceneCutAnswersTheNearerFrame) {
  const std::vector<cv::Mat>& scenes = SceneCut::Get().frames;
  // Generation runs the ffmpeg program through the shell, so without it the test fails at this
  // point.
  ASSERT_EQ(scenes.size(), 8u) << "the generated cut";
  auto effect = ReadyEffect(PairF(256, 144), 256, 256);
  std::vector<std::shared_ptr<VideoFrame>> frames;
  for (const cv::Mat& mat : scenes) frames.push_back(HostFrame(mat));

  struct Case {
    const char* name;
    bool skip;
    // Index of the first frame; its partner is the next one. Index 2 pairs the last frame of the
    // pattern with the first of the fractal.
    size_t first;
    double t;
    bool job;       // an interpolated frame, else one of the pair
    size_t answer;  // without a job
  };
  // Exactly halfway still counts as the first frame, and 0.51 already gives the second. The
  // churning pair guards the other side: many changed details must not be mistaken for a cut.
  const Case cases[] = {
      {"inside the first scene", true, 0, 0.5, true, 0},
      {"inside the second scene", true, 4, 0.5, true, 0},
      {"across the cut, early", true, 2, 0.5, false, 2},
      {"across the cut, late", true, 2, 0.51, false, 3},
      {"across the cut without skipping", false, 2, 0.5, true, 0},
      {"inside the churning scene", true, 6, 0.5, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    effect->SetSkipTransitions(c.skip);
    auto target = std::make_shared<RenderTarget>();
    ASSERT_TRUE(effect->Filter(Info(false), {Pair(frames[c.first], frames[c.first + 1], c.t)}, target));
    if (c.job) {
      // Filter only queues the job, so its state and outputs can be judged only after this wait.
      target->WaitInferFinished();
      std::string message;
      EXPECT_EQ(target->GetInferState(&message), 0) << message;
      EXPECT_FALSE(target->GetInferOutputs().empty()) << "an interpolated frame, not one of the pair";
    } else {
      EXPECT_EQ(target->GetInferState(nullptr), 0);
      std::shared_ptr<VideoFrame> next;
      ValueKey position(1.0);
      EXPECT_EQ(target->GetFrame(next, position), frames[c.answer]);
    }
  }
}

// The filter pads a frame to the model on the host, by reflection with the edge pixel repeated,
// where it once drew the crop program over the texture's mirrored repeat: both must agree.
using FrameInterpolationPaddingTest = GLTest;
TEST_F(FrameInterpolationPaddingTest, CropProgramPadsAsTheHostReflection) {
  struct Case {
    int width, height, modelWidth, modelHeight;
  };
  // The second case pads both ways with odd numbers, 3 columns and 11 rows, so an error in offset
  // or direction shows up. The padding is smaller than the picture, so one reflection is enough.
  const Case cases[] = {{1280, 720, 1280, 768}, {37, 21, 40, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const cv::Mat picture = Picture(c.width, c.height, 2, false);
    std::shared_ptr<VideoFrame> texture = HostFrame(picture)->ToTextureFrame(device_, true);
    ASSERT_TRUE(texture && texture->HasTexture());
    GLPainter* painter = device_->Painter();
    std::shared_ptr<VideoFrame> drawn = device_->GetTempFrame(PairF(c.modelWidth, c.modelHeight), PIXEL_FORMAT_RGBA);
    ASSERT_TRUE(drawn && painter->FBO()->Bind(drawn));
    // The vertical offset is negative, -48 and -11, so the crop window reaches past the texture
    // edge by just the missing rows. These have to appear below the picture, where the host
    // version puts them.
    ASSERT_TRUE(painter->RenderCropper(texture->Texture(), 0, c.height - c.modelHeight, c.modelWidth,
                                       c.modelHeight, false));
    // The target is unbound before the download reads its texture.
    painter->FBO()->Unbind(true);
    std::shared_ptr<CVFrame> host = CVFrame::Download(device_, drawn);
    ASSERT_TRUE(host && host->HasMat());
    cv::Mat reflected;
    // At the lower edge of the first case, row 720 repeats row 719 and row 721 repeats row 718.
    cv::copyMakeBorder(picture, reflected, 0, c.modelHeight - c.height, 0, c.modelWidth - c.width, cv::BORDER_REFLECT);
    ASSERT_EQ(host->GetMat()->type(), reflected.type());
    // The largest difference in any channel must be zero, so the two ways have to match exactly
    // and not just closely.
    EXPECT_EQ(cv::norm(*host->GetMat(), reflected, cv::NORM_INF), 0.0);
  }
}

TEST(FrameInterpolationConverterTest, OutputIsReadOnlyWhenItsShapeMatchesItsBytes) {
  // 24 floats, 96 bytes: three planes of 2 rows by 4 columns.
  std::vector<float> tensor(3 * 2 * 4, 0.5f);
  struct Case {
    const char* name;
    std::vector<int64_t> dims;
    uint64_t bytes;
    bool image;
  };
  // The second case claims 240000 floats for the same 96 bytes, and trusting the dims would read
  // far past the buffer. The others have enough bytes but not the four dims with three channels
  // that an image needs.
  const Case cases[] = {
      {"matching", {1, 3, 2, 4}, tensor.size() * 4, true},
      {"dims larger than the buffer", {1, 3, 200, 400}, tensor.size() * 4, false},
      {"one channel", {1, 1, 2, 4}, tensor.size() * 4, false},
      {"three dims", {3, 2, 4}, tensor.size() * 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto unit = std::make_shared<ImageAIInferenceData>();
    IImageAIInference::Data output;
    output.name = "BrevantoOutput";
    output.dims = c.dims;
    // A raw pointer, so the vector must outlive the conversion.
    output.data = tensor.data();
    output.size = c.bytes;
    unit->outputs.push_back(output);
    // The same tensor goes in as second output, from which the alpha picture is made, so both
    // results must pass or fail together.
    unit->secondOutputs.push_back(output);
    auto [colour, alpha] =
        VideoFrameInterpolation::cvtSRAIInferenceData2CVFramePtr(std::make_shared<ImageAIInferenceDataVec>(std::vector{unit}));
    // A rejected output still gives a frame object, only without a matrix. Callers therefore have
    // to ask HasMat instead of testing for null.
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(colour->HasMat(), c.image);
    EXPECT_EQ(alpha->HasMat(), c.image);
    if (c.image) {
      EXPECT_EQ(colour->GetMat()->cols, 4);
      EXPECT_EQ(colour->GetMat()->rows, 2);
      // 0.5 * 255 is 127.5 and is cut to 127, not rounded up. The last pixel is checked because a
      // wrong plane or row step would miss it.
      EXPECT_EQ(colour->GetMat()->at<cv::Vec4b>(1, 3), cv::Vec4b(127, 127, 127, 255));
    }
  }
}

}  // namespace
