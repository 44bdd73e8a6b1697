// The task record's texts and the questions it answers from the engine task's attribute.

#include <gtest/gtest.h>

#include "Attribute/BlockAttribute/Block.h"
#include "Audio/Denoiser/AudioDenoiseEffect.h"
#include "Audio/Denoiser/AudioDenoiseEffectResource.h"
#include "Base/CJsonConfigurations.h"
#include "plugin_base/SimpleDynamicSetting.h"
#include "TaskTestSupport.h"

namespace tasktest {
namespace {

// Compares the record's static texts with fixed tables, then asks live records about their engine
// task while its attribute and settings change. The static functions need no bridge; the other
// tests list a task first and keep both the task and its record, so a change made on one side can
// be checked on the other. The denoise test also compares the record with the export name, since
// both have to give the same answer.
TEST(TaskRecordTexts, StatusStepAndScale) {
  const QString errors = QStringLiteral("Errors occured");
  const struct {
    qint64 status;
    QString text;
  } statuses[] = {{0, "Waiting to start"}, {1, "Waiting for process"}, {2, "Downloading AI models"},
                  {3, "Loading AI models"}, {6, "Stopped"}, {7, errors}, {8, errors}, {9, errors}, {10, "Finished"},
                  {11, errors}, {12, "Status: Modifying"}, {13, errors}, {-1, errors}};
  for (const auto& c : statuses) EXPECT_EQ(ZTVideoTask::statusString(c.status, 0, 0), c.text) << c.status;
  // While processing, the second argument chooses the step. Step 1 adds its name, whereas step 3
  // has none to add and leaves the bare word.
  EXPECT_EQ(ZTVideoTask::statusString(4, 1, 0), "Processing Frame Interpolation");
  EXPECT_EQ(ZTVideoTask::statusString(4, 3, 0), "Processing");
  // The share is shown as a percentage with two decimals: 0.4256 becomes 42.56%.
  EXPECT_EQ(ZTVideoTask::statusString(5, 0, 0.4256),
            QString::fromUtf8("Creating media files… (stop anytime without affecting the export)  42.56%"));
  EXPECT_EQ(ZTVideoTask::processingStepName(4, 0.5), ZTVideoTask::statusString(5, 0, 0.5));
  // The step without a pass brings no leading blank of its own: the words stay apart.
  EXPECT_TRUE(ZTVideoTask::statusString(4, 4, 0.5).startsWith(QString::fromUtf8("Processing Creating media files…")))
      << ZTVideoTask::statusString(4, 4, 0.5).toStdString();
  // The leading blank is part of the name, so that it can follow "Processing" directly.
  EXPECT_EQ(ZTVideoTask::processingStepName(2, 0), " HDR Inverse");
  EXPECT_TRUE(ZTVideoTask::processingStepName(7, 0).isEmpty());
  const struct {
    qint64 scale;
    const char* text;
  } scales[] = {{0, "Custom"}, {1, "x1"}, {2, "x2"}, {4, "x4"}, {101, "720P"}, {102, "1080P"}, {103, "2K"}, {104, "4K"}, {3, " x2 "}};
  for (const auto& c : scales) EXPECT_EQ(ZTVideoTask::scaleDisplay(c.scale), c.text) << c.scale;
}

TEST_F(BridgeTest, RecordQuestionsFollowTheAttribute) {
  // The first two flags turn on super resolution and interpolation, as the answers below show.
  auto task = NewTask({true, true, false});
  auto record = Listed({task}).front();
  EXPECT_EQ(record->status(), 0);
  EXPECT_FALSE(record->userCanceled());
  EXPECT_TRUE(record->isSuperResolutionEnabled());
  EXPECT_TRUE(record->isInterpolationEabled());
  EXPECT_FALSE(record->isAudioDenoiseEnabled());
  EXPECT_DOUBLE_EQ(record->destOutputFPS(), 50) << "the interpolation target";
  EXPECT_EQ(record->destOutputFormat(), "MP4");

  // The flag chooses which end is trimmed: false sets the start and true the length. The 8000 is
  // thus kept as a length and not as an end position, so the range runs from 5000 to 13000.
  record->updateTaskTrim(5000, false);
  record->updateTaskTrim(8000, true);
  EXPECT_EQ(record->timeRange().location, 5000u);
  EXPECT_EQ(record->timeRange().length, 8000u);
  // The trim is written through to the engine's task and not held in the record alone.
  EXPECT_EQ(task->GetAttribute().start.Value(), 5000);
  EXPECT_TRUE(record->doesDurationChanged());

  const QImage image(4, 4, QImage::Format_RGB32);
  // Thumbnails are taken for the two trim values set above, 5000 and 8000. A second image for 5000
  // is refused, and 6000 matches neither value.
  EXPECT_TRUE(record->updateImage(image, 5000));
  EXPECT_FALSE(record->updateImage(image, 5000)) << "the start already has its thumbnail";
  EXPECT_TRUE(record->updateImage(image, 8000));
  EXPECT_FALSE(record->updateImage(image, 6000));

  // With interpolation off the rate must come from the source, which is why only the target of 50
  // is ruled out.
  auto plain = Listed({NewTask({false, false, false})}).front();
  EXPECT_FALSE(plain->isInterpolationEabled());
  EXPECT_NE(plain->destOutputFPS(), 50) << "the source's rate, not the target";
}

// The row shows denoising only where it runs: a DeepFilterNet type whose archive is not
// installed leaves the audio as it is.
TEST_F(BridgeTest, TheRecordShowsDenoisingOnlyWithAnInstalledEngine) {
  auto denoise = std::make_shared<AudioDenoiseEffect>(TimeKey(4000.0), std::make_shared<AudioDenoiseEffectResource>(),
                                                      nullptr);
  const auto media = Media("/media/denoise.mp4");
  TaskAttribute attribute = MakeAttribute(media, {}, folder_.Path() + "/out");
  // The test keeps its own pointer to the effect inside the task's attribute, so settings changed
  // in the loop below reach the record without listing the task again.
  attribute.blockAttribute = blockfixture::MakeAttribute(media, {}, {}, {denoise});
  auto task = MakeTask(attribute);
  auto record = Listed({task}).front();
  // The table below expects type 0 to stay hidden, which holds only where its archive is not
  // installed, so this is checked first.
  ASSERT_FALSE(AudioDenoiseEffect::IsTypeInstalled(0));
  // The output name's denoise field alone.
  std::shared_ptr<CJsonConfigurations> names(CJsonConfigurations::Create());
  names->Load(folder_.Path() + "/names.json");
  // Bit 32 with digit 6 leaves denoising as the only optional field, so the name shows that one
  // answer and nothing else.
  names->SetInt("output_name_format_ve", 32);
  names->SetString("output_name_format_value_ve", "6");
  bridge_->setConfigure(names);
  auto named = [&] {
    // The block is built anew on each call from the task's current attribute, so the name follows
    // the settings made just before.
    return bridge_->generateExportFileNameWithExportBlock(
        std::make_shared<Block>(task->GetAttribute().resource, task->GetAttribute().blockAttribute));
  };
  const TimeKey zero(0.0);
  const struct {
    bool enabled;
    int type;
    // Type 2 shows although no archive is installed. Types 0 and 1 need one, and the last case
    // shows that the enable switch still decides for type 2.
    bool shown;
  } cases[] = {{true, 2, true}, {true, 0, false}, {true, 1, false}, {false, 2, false}};
  for (const auto& c : cases) {
    denoise->GetEnableSetting()->SetValue(zero, c.enabled);
    denoise->GetTypeSetting()->SetValue(zero, c.type);
    EXPECT_EQ(record->isAudioDenoiseEnabled(), c.shown) << c.enabled << " type " << c.type;
    // The name has to agree with the row; otherwise a file could claim denoising that never ran.
    EXPECT_EQ(named().contains("Audio Denoise"), c.shown) << named().toStdString();
  }
}

}  // namespace
}  // namespace tasktest
