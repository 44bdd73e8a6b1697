#pragma once
// The application's button family. TrackingButton is the root: a flat button (image, the
// alternate image while held, and a styled title; no bezel) that turns pointer and press events
// into hooks, wraps its drawing in before and after hooks, and owns its tool tips.
// MouseOverButton adds normal, pointer-over and disabled images and enter/exit callbacks; the
// small variants below restyle the title or paint a background.
//
// Pointer hooks follow trackingOptions(): 0 installs none; a mask with 0x80 always reacts; one
// with 0x40 (0x41, 0x241) reacts only while the application is active. A button's window is
// "key" when it is the active window.
// Threads: main thread only.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

// A title with one style over its whole length.
struct ZTAttributedTitle {
  QString text;
  std::optional<QFont> font;
  std::optional<QColor> colour;
  std::optional<Qt::Alignment> alignment;  // unset: the button's
  double firstLineIndent = 0;
  bool underline = false;

  static ZTAttributedTitle Plain(QString text) {
    ZTAttributedTitle title;
    title.text = std::move(text);
    return title;
  }
};

class TrackingButton : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QString identifier READ identifier WRITE setIdentifier)
  Q_PROPERTY(int state READ state WRITE setState)
  Q_PROPERTY(int imagePosition READ imagePosition WRITE setImagePosition)

 public:
  // Image placement, numbered as the interface files give it.
  enum ImagePosition { kNoImage = 0, kImageOnly, kImageLeft, kImageRight, kImageBelow, kImageAbove, kImageOverlaps,
                       kImageLeading, kImageTrailing };
  static constexpr unsigned kTrackEnteredExited = 0x01;
  static constexpr unsigned kTrackActiveInActiveApp = 0x40;
  static constexpr unsigned kTrackActiveAlways = 0x80;

  explicit TrackingButton(QWidget* parent = nullptr);

  void setupTitle(const QString& title, const std::optional<QColor>& colour);
  void setupAttributedTitle(const ZTAttributedTitle& title, const std::optional<QColor>& colour);
  void setupAttributedTitle(ZTAttributedTitle title, const std::optional<QFont>& font, const std::optional<QColor>& colour);
  const ZTAttributedTitle& attributedTitle() const { return title_; }
  // A plain title in the current style.
  virtual void setTitle(const QString& title);
  QString title() const { return title_.text; }

  // The image shown now, and the one shown while held.
  QImage image() const { return image_; }
  virtual void setImage(const QImage& image) { ShowImage(image); }
  QImage alternateImage() const { return alternateImage_; }
  void setAlternateImage(const QImage& image);
  int imagePosition() const { return imagePosition_; }
  void setImagePosition(int position);
  Qt::Alignment alignment() const { return alignment_; }
  void setAlignment(Qt::Alignment alignment) { alignment_ = alignment; }
  QString identifier() const { return identifier_; }
  void setIdentifier(const QString& identifier) { identifier_ = identifier; }
  // -1 mixed, 0 off, 1 on.
  int state() const { return state_; }
  virtual void setState(int state);
  bool isPointerInside() const { return pointerInside_; }

  // The platform's own look: image and title by imagePosition.
  QSize sizeHint() const override;
  // The title's colour when the title has none.
  QColor DefaultTitleColour() const;

  // What the interface files call once their attributes are set.
  virtual void awakeFromNib();

 protected:
  virtual unsigned trackingOptions() const { return 0; }
  virtual void handleMouseEnter(QEvent* event);
  virtual void handleMouseExit(QEvent* event);
  virtual void handleMouseDown() {}
  virtual void handleMouseUp() {}
  virtual void handleBeforeDrawRect(QPainter& painter, const QRectF& rect);
  virtual void handleAfterDrawRect(QPainter& painter, const QRectF& rect);
  virtual bool callSupperDrawRect() const { return true; }
  // Re-applies the enabled look (images, colours) after loading or a move.
  virtual void ApplyEnabledState() {}
  void ShowImage(const QImage& image);
  void DrawFlat(QPainter& painter);
  void DrawTitle(QPainter& painter, const QRectF& rect);

  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  bool Tracks() const;
  QSizeF TitleSize() const;
  void UpdateAccessibleName();

  ZTAttributedTitle title_;
  QImage image_;
  QImage alternateImage_;
  int imagePosition_ = kImageLeading;
  Qt::Alignment alignment_ = Qt::AlignHCenter;
  QString identifier_;
  int state_ = 0;
  bool pointerInside_ = false;
  bool tracking_ = false;  // a press is held
};

class MouseOverButton : public TrackingButton {
  Q_OBJECT

 public:
  using Callback = std::function<void(MouseOverButton*)>;

  explicit MouseOverButton(QWidget* parent = nullptr);

  // Shows the image and records it as the normal one.
  void setImage(const QImage& image) override;
  QImage normalImage() const { return normalImage_; }
  void setNormalImage(const QImage& image) { normalImage_ = image; }
  QImage mouseoverImage() const { return mouseoverImage_; }
  void setMouseoverImage(const QImage& image) { mouseoverImage_ = image; }
  QImage disStateImage() const { return disStateImage_; }
  void setDisStateImage(const QImage& image) { disStateImage_ = image; }
  // The four images of a base name: "Nor", "On" (pointer over), "Down", "Dis".
  void setImagesNamed(const QString& normal, const QString& over, const QString& down, const QString& disabled = {});
  void setEnteredBlock(Callback block) { enteredBlock_ = std::move(block); }
  void setExitedBlock(Callback block) { exitedBlock_ = std::move(block); }

 protected:
  unsigned trackingOptions() const override { return 0x181; }
  void handleMouseEnter(QEvent* event) override;
  void handleMouseExit(QEvent* event) override;
  void ApplyEnabledState() override;

 private:
  QImage normalImage_;
  QImage mouseoverImage_;
  QImage disStateImage_;
  Callback enteredBlock_;
  Callback exitedBlock_;
};

class TitleColoredButton : public TrackingButton {
  Q_OBJECT

 public:
  using TrackingButton::TrackingButton;
  QColor titleColor() const { return privColor_; }
  void setTitleColor(const QColor& colour);
  void setTitle(const QString& title) override;
  void awakeFromNib() override;

 private:
  QColor privColor_;
};

class LinkButton : public TitleColoredButton {
  Q_OBJECT

 public:
  using TitleColoredButton::TitleColoredButton;
  bool underline() const { return underline_; }
  void setUnderline(bool underline) { underline_ = underline; }
  void setTitle(const QString& title) override;

 private:
  bool underline_ = false;
};

class ColoredMouseOverButton : public MouseOverButton {
  Q_OBJECT

 public:
  using MouseOverButton::MouseOverButton;
  QColor titleColor() const { return titleColor_; }
  void setTitleColor(const QColor& colour);
  QColor onTitleColor() const { return onTitleColor_; }
  void setOnTitleColor(const QColor& colour) { onTitleColor_ = colour; }
  QColor downTitleColor() const { return downTitleColor_; }
  void setDownTitleColor(const QColor& colour) { downTitleColor_ = colour; }
  QColor currentTitleColor() const { return current_; }
  void setTitle(const QString& title) override;
  void awakeFromNib() override;

 protected:
  void handleMouseEnter(QEvent* event) override;
  void handleMouseExit(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void SetCurrentColour(const QColor& colour);

 private:
  QColor titleColor_;
  QColor onTitleColor_;
  QColor downTitleColor_;
  QColor current_;
};

class ColoredMouseOverButton2 : public MouseOverButton {
  Q_OBJECT

 public:
  using MouseOverButton::MouseOverButton;
  QColor norTitleColor() const { return norTitleColor_; }
  void setNorTitleColor(const QColor& colour) { norTitleColor_ = colour; }
  QColor onTitleColor() const { return onTitleColor_; }
  void setOnTitleColor(const QColor& colour) { onTitleColor_ = colour; }
  QColor currTitleColor() const { return currTitleColor_; }
  void setCurrTitleColor(const QColor& colour) { currTitleColor_ = colour; }
  bool fontSizeChange() const { return fontSizeChange_; }
  void setFontSizeChange(bool change) { fontSizeChange_ = change; }
  void setTitle(const QString& title) override;
  void awakeFromNib() override;

 protected:
  void handleMouseEnter(QEvent* event) override;
  void handleMouseExit(QEvent* event) override;

 private:
  void GrowFont(int points);
  QColor norTitleColor_;
  QColor onTitleColor_;
  QColor currTitleColor_;
  bool fontSizeChange_ = false;
};

class ImageBGMouseOverButton : public ColoredMouseOverButton {
  Q_OBJECT

 public:
  using ColoredMouseOverButton::ColoredMouseOverButton;
  QImage background() const { return background_; }
  void setBackground(const QImage& image) {
    background_ = image;
    update();
  }

 protected:
  void handleBeforeDrawRect(QPainter& painter, const QRectF& rect) override;

 private:
  QImage background_;
};

class GradienBGMouseOverButton : public MouseOverButton {
  Q_OBJECT

 public:
  using MouseOverButton::MouseOverButton;
  bool enableGradient = false;
  int gradientAngle = 0;
  QColor startColor;
  QColor endColor;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
