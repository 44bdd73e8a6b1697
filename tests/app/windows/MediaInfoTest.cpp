/*
 * Follows media details from a report's text to the tree a user sees. The report tests parse
 * sections, filter them for display and turn them back into text, first from a handwritten string
 * and then from a report read for a copied clip. The window tests create a controller from a path,
 * call fillOutline and query the resulting item model for rows, flags and sizes. Only the last
 * test shows its window, because it measures laid-out cells.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QTreeView>

#include <clocale>
#include <filesystem>

#include "WindowControllers/MediaInfoModel.h"
#include "WindowControllers/MediaInfoWndController.h"
#include "support/MediaFixtures.h"
#include "support/TempFolder.h"

namespace {
using Entries = QVector<std::pair<QString, QString>>;
// Decoding as UTF-8 matters for names such as "clip ü.mp4", where two bytes must become one
// character to compare equal.
QString Q(const char* s) { return QString::fromUtf8(s); }
}  // namespace

TEST(MediaInfoReport, SectionsEntriesAndTheirOrder) {
  const QString report = Q(
      "stray                     : outside any section\n"
      "General\n"
      "Complete name             : /videos/clip one.mp4\n"
      "Title                     : a: b: c\n"
      "Comment                   : hidden\n"
      "Description/x             : hidden\n"
      "\n"
      "Video\n"
      "Format                    : AVC\n"
      "Encoded by                : first\n"
      "Encoded by                : second\n"
      "\r\n"
      "Audio\n"
      "Format                    : AAC");  // no final empty line
  const QVector<MediaInfoModel> sections = ZTParseMediaInfoReport(report);
  // The stray entry ahead of "General" opens no section of its own, and the "\r\n" line separates
  // like a plain empty one.
  ASSERT_EQ(sections.size(), 3);
  EXPECT_EQ(sections[0].nodeName, Q("General"));
  // Only the first colon parts key from value, so the later ones in "a: b: c" stay in the value.
  EXPECT_EQ(sections[0].childNodes[1], std::make_pair(Q("Title"), Q("a: b: c")));
  // A repeated key keeps each value in its place.
  EXPECT_EQ(sections[1].childNodes, (Entries{{Q("Format"), Q("AVC")}, {Q("Encoded by"), Q("first")}, {Q("Encoded by"), Q("second")}}));
  // The last section survives without an empty line after it.
  EXPECT_EQ(sections[2].nodeName, Q("Audio"));
  EXPECT_EQ(sections[2].childNodes, (Entries{{Q("Format"), Q("AAC")}}));

  // Of General's four entries in the text two are left: the path is cut to its file name, and
  // Comment and Description/x are dropped.
  const QVector<MediaInfoModel> shown = ZTMediaInfoDisplaySections(sections);
  EXPECT_EQ(shown[0].childNodes, (Entries{{Q("Complete name"), Q("clip one.mp4")}, {Q("Title"), Q("a: b: c")}}));

  // A title right after another section keeps the first one too.
  EXPECT_EQ(ZTParseMediaInfoReport(Q("A\nk : v\nB\nk : w\n")).size(), 2);

  // The text form hides Comment by itself, since these sections never went through
  // ZTMediaInfoDisplaySections. It also cuts a long key to 30 characters: "A key that is much
  // longer than" is exactly 30.
  const QString text = ZTMediaInfoReportText(
      {{Q("General"), {{Q("A key that is much longer than thirty characters"), Q("v")}, {Q("Comment"), Q("x")}}}});
  EXPECT_EQ(text, Q("General\nA key that is much longer than: v\n"));
}

TEST(MediaInfoReport, ReadsOnlyAbsoluteRegularFiles) {
  const std::string clip = MediaFixture("h264.mp4");
  ASSERT_FALSE(clip.empty());
  TempFolder folder;
  const std::string named = folder.Path() + "/clip ü.mp4";
  std::filesystem::copy_file(clip, named);
  // With nullptr setlocale only asks for the current setting. The answer is copied into a string
  // because a later setlocale call may overwrite the buffer it points to.
  const std::string ctype = std::setlocale(LC_CTYPE, nullptr);
  std::optional<QString> report = ZTReadMediaInfoReport(QString::fromStdString(named));
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), ctype);  // the process keeps its own
  const QVector<MediaInfoModel> sections = ZTParseMediaInfoReport(*report);
  QStringList titles;
  for (const auto& s : sections) titles << s.nodeName;
  EXPECT_EQ(titles, (QStringList{Q("General"), Q("Video"), Q("Audio")}));
  const QVector<MediaInfoModel> shown = ZTMediaInfoDisplaySections(sections);
  // Starting from false makes a missing "Complete name" entry fail just like a wrong value.
  bool named_ok = false;
  for (const auto& [key, value] : shown[0].childNodes)
    if (key == Q("Complete name")) named_ok = value == Q("clip ü.mp4");
  EXPECT_TRUE(named_ok);

  // This path leads to a file that exists, so the refusal below can only come from its being
  // relative.
  const QString relative = QDir::current().relativeFilePath(QString::fromStdString(named));
  // The directory and /dev/null are absolute and exist, yet are refused because neither is a
  // regular file.
  for (const QString& refused : {QString(), relative, Q("http://127.0.0.1:9/clip.mp4"), QString::fromStdString(folder.Path()),
                                 Q("/nonexistent/clip.mp4"), Q("/dev/null")})
    EXPECT_FALSE(ZTReadMediaInfoReport(refused).has_value()) << refused.toStdString();
}

TEST(MediaInfoWndController, OutlineOfSectionsAndPlainTexts) {
  // An empty path yields no controller at all, unlike the missing file further down, which still
  // gets a window.
  EXPECT_EQ(MediaInfoWndController::initWithMediaFilePath(QString()), nullptr);
  TempFolder folder;
  // A label left to detect its format could take this name for rich text and swallow the tag,
  // hence the checks for the literal text and for PlainText.
  const std::string markup = folder.Path() + "/<b>bold.mp4";
  std::filesystem::copy_file(MediaFixture("h264.mp4"), markup);
  auto window = MediaInfoWndController::initWithMediaFilePath(QString::fromStdString(markup));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->fileNameLabel->text(), Q("<b>bold.mp4"));
  EXPECT_EQ(window->fileNameLabel->textFormat(), Qt::PlainText);
  // The stream names are already there before fillOutline has put any row into the model.
  EXPECT_EQ(window->streamNames(), (QStringList{Q("General"), Q("Video"), Q("Audio")}));
  EXPECT_FALSE(MediaInfoWndController::validateMenuItem(Q("MyTerminate:")));
  EXPECT_TRUE(MediaInfoWndController::validateMenuItem(Q("copy:")));

  window->fillOutline();
  EXPECT_TRUE(window->indicator->isHidden());
  MediaInfoItemModel* model = window->model;
  ASSERT_EQ(model->rowCount(), 3);
  const QModelIndex general = model->index(0, 0);
  EXPECT_TRUE(window->outline->isExpanded(general));
  EXPECT_FALSE(model->flags(general) & Qt::ItemIsSelectable);
  // Column 1 holds the values, and a section title has none.
  EXPECT_EQ(model->index(0, 1).data().toString(), QString());
  EXPECT_EQ(general.data(Qt::SizeHintRole).toSize().height(), 25);
  EXPECT_TRUE(general.data(MediaInfoItemModel::kBottomLineRole).toBool());
  const int entries = model->rowCount(general);
  // With at least three entries the first one, which must have no bottom line, cannot also be the
  // last one, which must have it.
  ASSERT_GT(entries, 2);
  const QModelIndex entry = model->index(0, 0, general);
  EXPECT_TRUE(model->flags(entry) & Qt::ItemIsSelectable);
  EXPECT_FALSE(model->hasChildren(entry));
  EXPECT_EQ(entry.data(Qt::SizeHintRole).toSize().height(), 18);
  EXPECT_FALSE(entry.data(MediaInfoItemModel::kBottomLineRole).toBool());
  EXPECT_TRUE(model->index(entries - 1, 0, general).data(MediaInfoItemModel::kBottomLineRole).toBool());
  EXPECT_EQ(model->parent(entry), general);

  // A file that cannot be read still shows its name over an empty outline.
  auto empty = MediaInfoWndController::initWithMediaFilePath(QString::fromStdString(folder.Path() + "/gone.mp4"));
  empty->fillOutline();
  EXPECT_EQ(empty->fileNameLabel->text(), Q("gone.mp4"));
  EXPECT_EQ(empty->model->rowCount(), 0);
}

TEST(MediaInfoWndController, EveryTitleAndKeyIsShownWholeBesideItsValue) {
  auto window = MediaInfoWndController::initWithMediaFilePath(QString::fromStdString(MediaFixture("h264.mp4")));
  ASSERT_NE(window, nullptr);
  window->show();
  window->fillOutline();
  // Pending show, resize and layout events are handled here, so that the cells are measured at
  // their displayed size.
  QCoreApplication::processEvents();
  QTreeView* outline = window->outline;
  MediaInfoItemModel* model = window->model;
  ASSERT_EQ(model->rowCount(), 3);
  const QFontMetrics metrics = outline->fontMetrics();
  // Text fits when its width and the item's margins fit the cell.
  auto fits = [&](const QModelIndex& index) {
    // The 6 pixels stand for the margins: a text 100 wide needs a cell of at least 106.
    return metrics.horizontalAdvance(index.data().toString()) + 6 <= outline->visualRect(index).width();
  };
  int checked = 0;
  for (int s = 0; s < model->rowCount(); ++s) {
    const QModelIndex section = model->index(s, 0);
    EXPECT_TRUE(fits(section)) << "title " << section.data().toString().toStdString();
    for (int e = 0; e < model->rowCount(section); ++e) {
      const QModelIndex key = model->index(e, 0, section);
      const QModelIndex value = model->index(e, 1, section);
      EXPECT_TRUE(fits(key)) << "key " << key.data().toString().toStdString() << " " << metrics.horizontalAdvance(key.data().toString()) << " in " << outline->visualRect(key).width();
      // QRect::right() is the last pixel inside, so a key cell covering 0 to 99 lets its value
      // start at 100.
      EXPECT_GE(outline->visualRect(value).left(), outline->visualRect(key).right()) << "the value stands beside its key";
      // A row under a collapsed section has an empty rectangle, so this also shows that the
      // section is expanded.
      EXPECT_GT(outline->visualRect(value).width(), 0);
      ++checked;
    }
  }
  // Guards against the loops passing because they met hardly any rows.
  EXPECT_GT(checked, 10);
  if (const char* shots = std::getenv("ZENTIQ_SCREENSHOTS")) window->grab().save(QString::fromUtf8(shots) + "/media-info.png");
}
