#include "WindowControllers/MediaInfoWndController.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "Utilities/ZTAssets.h"
#include "Utilities/ZTFileNames.h"

namespace {

// Rows: a rounded highlight for a selected entry, a line at the bottom of sections and of the
// last entry of each section.
class CustomDrawingOutlineRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem plain = option;
    const bool selected = option.state & QStyle::State_Selected;
    plain.state &= ~QStyle::State_Selected;
    plain.state &= ~QStyle::State_HasFocus;
    if (selected) {
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      QPainterPath path;
      path.addRoundedRect(QRectF(option.rect).adjusted(2.5, 2.5, -2.5, -2.5), 2, 2);
      painter->fillPath(path, ZTThemeColor(QStringLiteral("OptionParamsBackground"), QColor(0x2A, 0x2A, 0x2E)));
      painter->restore();
    }
    QStyledItemDelegate::paint(painter, plain, index);
    if (index.data(MediaInfoItemModel::kBottomLineRole).toBool()) {
      const QRect r = option.rect;
      painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1),
                        ZTThemeColor(QStringLiteral("OptionSplitLineColor"), QColor(0x3A, 0x3A, 0x3E)));
    }
  }
  // The model fixes the rows' heights only; the width is the text's, so a column sized to its
  // contents shows every key and title whole.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem text = option;
    initStyleOption(&text, index);
    const QWidget* widget = text.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const QSize natural = style->sizeFromContents(QStyle::CT_ItemViewItem, &text, QSize(), widget);
    const QSize fixed = index.data(Qt::SizeHintRole).toSize();
    return QSize(natural.width(), fixed.height() > 0 ? fixed.height() : natural.height());
  }
};

}  // namespace

std::unique_ptr<MediaInfoWndController> MediaInfoWndController::initWithMediaFilePath(const QString& path,
                                                                                     QWidget* parent) {
  if (path.isEmpty()) return nullptr;
  return std::unique_ptr<MediaInfoWndController>(new MediaInfoWndController(path, parent));
}

MediaInfoWndController::MediaInfoWndController(const QString& path, QWidget* parent)
    : ZTThemeWindowController(parent), filePath_(path) {
  if (std::optional<QString> report = ZTReadMediaInfoReport(path)) {
    const QVector<MediaInfoModel> sections = ZTParseMediaInfoReport(*report);
    for (const MediaInfoModel& s : sections) streamNames_ << s.nodeName;
    mediaInfoData_ = ZTMediaInfoDisplaySections(sections);
  }
  loadWindow();
}

std::optional<QString> MediaInfoWndController::readMediaInfoText() const {
  std::optional<QString> report = ZTReadMediaInfoReport(filePath_);
  if (!report) return std::nullopt;
  return ZTMediaInfoReportText(ZTParseMediaInfoReport(*report));
}

void MediaInfoWndController::windowDidLoad() {
  ZTThemeWindowController::windowDidLoad();
  setWindowTitle(QString());
  auto* layout = new QVBoxLayout(this);
  fileNameLabel = new QLabel(ZTShownPath(QFileInfo(filePath_).fileName()), this);
  fileNameLabel->setTextFormat(Qt::PlainText);
  indicator = new QProgressBar(this);
  indicator->setRange(0, 0);  // spinning
  indicator->setTextVisible(false);
  model = new MediaInfoItemModel(this);
  outline = new QTreeView(this);
  outline->setModel(model);
  outline->setItemDelegate(new CustomDrawingOutlineRowDelegate(outline));
  outline->setUniformRowHeights(false);
  outline->setSelectionMode(QAbstractItemView::SingleSelection);
  outline->setEditTriggers(QAbstractItemView::NoEditTriggers);
  outline->header()->hide();
  outline->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  outline->header()->setStretchLastSection(true);
  doneBtn = new QPushButton(ZTLocalizedString("Done"), this);
  connect(doneBtn, &QPushButton::clicked, this, &ZTThemeWindowController::dismissController);
  layout->addWidget(fileNameLabel);
  layout->addWidget(indicator);
  layout->addWidget(outline, 1);
  layout->addWidget(doneBtn, 0, Qt::AlignRight);
  resize(620, 560);
  QTimer::singleShot(1000, this, &MediaInfoWndController::fillOutline);
}

void MediaInfoWndController::fillOutline() {
  model->setSections(mediaInfoData_);
  // A section's title spans both columns.
  for (int row = 0; row < model->rowCount(); ++row) outline->setFirstColumnSpanned(row, QModelIndex(), true);
  outline->expandAll();
  outline->resizeColumnToContents(0);
  indicator->hide();
}
