/*
 * Builds a fixed-size view with a two-line tip, a title over a subtitle. FillDocument produces the
 * styled text both for measuring and for showing, so the label's size follows the text it
 * displays.
 */
#include "others/VEUnprocessPreviewVC.h"

#include <QLabel>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

#include "Utilities/ZTAssets.h"

namespace {

// The styled text, in the document the label shows and measures alike.
void FillDocument(QTextDocument& document, const QString& title, const QString& subtitle) {
  // A text document has a margin of its own by default, which would be added to the measured size.
  document.setDocumentMargin(0);
  QTextCursor cursor(&document);
  QTextBlockFormat paragraph;
  paragraph.setAlignment(Qt::AlignLeft);
  // Space between the lines; the head indent applies to wrapped lines only, and nothing wraps.
  paragraph.setLineHeight(5, QTextBlockFormat::LineDistanceHeight);
  QTextCharFormat titleFormat;
  QFont titleFont;
  titleFont.setPointSizeF(18);
  titleFormat.setFont(titleFont);
  titleFormat.setForeground(Qt::white);
  QTextCharFormat subtitleFormat;
  QFont subtitleFont;
  subtitleFont.setPointSizeF(11);
  subtitleFormat.setFont(subtitleFont);
  subtitleFormat.setForeground(QColor(Qt::lightGray));
  // A new document already has one empty paragraph, so the title formats that one and only the
  // subtitle inserts another.
  cursor.setBlockFormat(paragraph);
  cursor.insertText(title, titleFormat);
  cursor.insertBlock(paragraph);
  cursor.insertText(subtitle, subtitleFormat);
}

}  // namespace

VEUnprocessPreviewVC::VEUnprocessPreviewVC(QWidget* parent) : QWidget(parent) { viewDidLoad(); }

QSize VEUnprocessPreviewVC::LabelSizeFor(const QString& title, const QString& subtitle) {
  QTextDocument document;
  FillDocument(document, title, subtitle);
  // No text width is set, so this is the natural size of the unwrapped lines.
  const QSizeF text = document.size();
  // Rounded up so that no fraction is cut off: a width of 100.2 gives 101 + 8 = 109.
  return QSize(static_cast<int>(std::ceil(text.width())) + 8, static_cast<int>(std::ceil(text.height())) + 8);
}

void VEUnprocessPreviewVC::viewDidLoad() {
  const QString title = ZTLocalizedString("Unprocessed");
  const QString subtitle = ZTLocalizedString("Real-time preview unavailable during playback");
  QTextDocument document;
  FillDocument(document, title, subtitle);
  const QSize labelSize = LabelSizeFor(title, subtitle);

  displayTextLabel_ = new QLabel(this);
  displayTextLabel_->setTextFormat(Qt::RichText);
  displayTextLabel_->setText(document.toHtml());
  displayTextLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  displayTextLabel_->setAttribute(Qt::WA_TranslucentBackground);
  // Must precede setGeometry, which reads height(). With a label 50 high the view is 68 high and
  // the label's top is at 68 - 8 - 50 = 10.
  setFixedSize(labelSize.width() + 24, labelSize.height() + 18);
  // (12, 8) from the bottom left: the view is laid out y up.
  displayTextLabel_->setGeometry(12, height() - 8 - labelSize.height(), labelSize.width(), labelSize.height());
}
