// A task over a real 2 s clip in a visible task table: painting its row asks the engine's
// screenshot service for the thumbnails, which come back through the bridge and show in the row.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Decoder/ColorParameterPresets.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "EnhanceTask/ScreenshotService.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GlobalOpenGL.h"
#include "TaskTestSupport.h"
#include "app/support/TaskTable.h"
#include "custom-ui/LTableView.h"
#include "custom-ui/ZTImageView.h"
#include "custom-ui/ZTVideoTaskItemDelegate.h"
#include "custom-ui/ZTVideoTaskView.h"
#include "others/ZTVideoTaskListModel.h"

namespace tasktest {
namespace {

// The clip's frame at seconds as the ffmpeg tool decodes it, RGBA, top row first.
QImage FfmpegFrame(const std::string& path, double seconds, int width, int height) {
  const std::string command = "ffmpeg -v error -ss " + std::to_string(seconds) + " -i '" + path +
                              "' -frames:v 1 -f rawvideo -pix_fmt rgba -";
  std::vector<uchar> bytes;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    uchar buffer[4096];
    size_t read = 0;
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) bytes.insert(bytes.end(), buffer, buffer + read);
    pclose(pipe);
  }
  if (bytes.size() != size_t(width) * height * 4) return {};
  return QImage(bytes.data(), width, height, width * 4, QImage::Format_RGBA8888).copy();
}

// Mean absolute difference of the colour channels of two images of one size.
double Difference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGBA8888), y = b.convertToFormat(QImage::Format_RGBA8888);
  if (x.size() != y.size() || x.isNull()) return 1e9;
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    const uchar* p = x.constScanLine(row);
    const uchar* q = y.constScanLine(row);
    for (int i = 0; i < x.width() * 4; ++i) {
      if (i % 4 != 3) sum += std::abs(int(p[i]) - int(q[i]));
    }
  }
  return sum / (x.width() * x.height() * 3.0);
}

// A task over the first 1.5 s of a 2 s clip.
TaskAttribute ClipAttribute(const std::shared_ptr<FFmpegResource>& resource, const std::string& out) {
  TaskAttribute attribute(resource);
  attribute.blockAttribute = BlockAttribute::Create(
      nullptr, TimeKey(2000.0), true,
      {std::make_shared<VideoAttribute>(resource, resource->VideoStreams().at(0), EffectMap{})});
  attribute.start = 0.0;
  attribute.end = 1500.0;
  attribute.encoderConfig = CreateEncoderConfig(false);
  attribute.exportPath = out;
  return attribute;
}

TEST_F(BridgeTest, APaintedRowGetsTheClipsThumbnailsFromTheScreenshotService) {
  ASSERT_TRUE(GlobalOpenGL::Create()->Init(nullptr)) << "no GL context";
  // The application sets the output colour space at start-up.
  GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());

  const std::string clip = MediaFixture("h264.mp4");
  auto resource = std::make_shared<FFmpegResource>();
  ASSERT_TRUE(resource->Init(clip));
  const TaskAttribute attribute = ClipAttribute(resource, folder_.Path() + "/out");
  const ZTVideoTaskPtr record = Listed({MakeTask(attribute)}).at(0);
  ASSERT_TRUE(record);

  ZTVideoTaskListModel model(bridge_.get());
  LTableView table;
  auto* rows = SetUpTaskTable(table, model, 1280, 400);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  table.show();
  // The first paint asks for the thumbnails; nothing has come back yet.
  const QImage before = table.viewport()->grab().toImage();
  EXPECT_TRUE(record->startImage().isNull());

  ASSERT_TRUE(WaitFor([&] { return !record->startImage().isNull() && !record->endImage().isNull(); }, 20000));
  // The images keep a small clip's frame size, and the start one is the clip's first frame.
  EXPECT_EQ(record->startImage().size(), QSize(64, 48));
  EXPECT_EQ(record->endImage().size(), QSize(64, 48));
  const QImage first = FfmpegFrame(clip, 0.0, 64, 48);
  ASSERT_FALSE(first.isNull());
  EXPECT_LT(Difference(record->startImage(), first), 2.0);
  EXPECT_GT(Difference(record->startImage(), record->endImage()), 2.0);  // testsrc2 moves

  // The row was told and repaints with the start image in its start thumbnail.
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& args : changed) {
      if (args.at(0).toModelIndex().row() == 0) return true;
    }
    return false;
  }));
  QTest::qWait(60);
  const QImage after = table.viewport()->grab().toImage();
  const ZTImageView* thumbnail = rows->cellView()->taskStartThumbnailView;
  const QRectF drawn = ZTImageView::PlainImageRect(QSizeF(64, 48), thumbnail->size())
                           .translated(thumbnail->geometry().topLeft() + table.visualRect(model.index(0, 0)).topLeft());
  ASSERT_TRUE(drawn.isValid());
  const QRect area = drawn.toAlignedRect().adjusted(2, 2, -2, -2);  // inside the smoothed edges
  const QImage shown = record->startImage().scaled(drawn.size().toSize(), Qt::IgnoreAspectRatio,
                                                   Qt::SmoothTransformation);
  const QImage expected = shown.copy(area.translated(-drawn.topLeft().toPoint()));
  EXPECT_LT(Difference(after.copy(area), expected), 12.0);
  EXPECT_GT(Difference(before.copy(area), expected), 30.0);
}

// A clip taller than a row's thumbnail is kept at the height the task asks the screenshot for,
// in its own shape and picture, not as two frames of the clip's own size a task.
TEST_F(BridgeTest, ATallClipsThumbnailsAreKeptAtTheHeightTheTaskAsksFor) {
  ASSERT_TRUE(GlobalOpenGL::Create()->Init(nullptr)) << "no GL context";
  GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
  const std::string clip = folder_.Path() + "/tall.mp4";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1280x720:r=10:d=2 -c:v libx264 "
                         "-pix_fmt yuv420p '" + clip + "'").c_str()),
            0);
  auto resource = std::make_shared<FFmpegResource>();
  ASSERT_TRUE(resource->Init(clip));
  const ZTVideoTaskPtr record = Listed({MakeTask(ClipAttribute(resource, folder_.Path() + "/out"))}).at(0);
  ASSERT_TRUE(record);
  record->requestScreenshot();
  ASSERT_TRUE(WaitFor([&] { return !record->startImage().isNull() && !record->endImage().isNull(); }, 20000));
  EXPECT_EQ(record->startImage().size(), QSize(178, 100));
  EXPECT_EQ(record->endImage().size(), QSize(178, 100));
  const QImage first = FfmpegFrame(clip, 0.0, 1280, 720);
  ASSERT_FALSE(first.isNull());
  EXPECT_LT(Difference(record->startImage(), first.scaled(178, 100, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)), 3.0);
  EXPECT_GT(Difference(record->startImage(), record->endImage()), 2.0);
}

// A task whose row goes away while its thumbnails are being made gets none: the request is
// cancelled. The test holds the screenshot device so that the request cannot deliver before the
// row is removed.
TEST_F(BridgeTest, RemovingATasksRowCancelsItsPendingThumbnails) {
  ASSERT_TRUE(GlobalOpenGL::Create()->Init(nullptr)) << "no GL context";
  GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
  auto resource = std::make_shared<FFmpegResource>();
  ASSERT_TRUE(resource->Init(MediaFixture("h264.mp4")));
  const TaskAttribute attribute = ClipAttribute(resource, folder_.Path() + "/out");
  const auto task = MakeTask(attribute);
  const ZTVideoTaskPtr record = Listed({task}).at(0);
  ASSERT_TRUE(record);

  auto holder = std::make_unique<GLEnvironment>(screenshot::ImageTask::GetDevice());
  record->requestScreenshot();
  EXPECT_EQ(DecodeManager::Instance()->PendingCount(), 1u);
  bridge_->removeTasks({record});
  const bool removed = WaitFor([&] { return !bridge_->findTaskInCurrent(task); });
  // The list no longer passes a removed task's events on: listen to the task itself.
  EventRecorder direct(false);
  direct.Attach(task);
  holder.reset();
  ASSERT_TRUE(removed);
  ASSERT_TRUE(WaitFor([] { return DecodeManager::Instance()->PendingCount() == 0; }, 20000));
  EXPECT_FALSE(direct.WaitForShots(1, 1)) << direct.Shots().size() << " thumbnails were made for a removed row";
}

}  // namespace
}  // namespace tasktest
