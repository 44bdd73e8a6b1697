/*
 * Declares a tree of QAbstractButton subclasses that store several images or colours and bring one
 * of them into use as the pointer, the press, the enabled state or the button's own state changes.
 * TrackingButton takes the Qt events and passes them on to virtual hooks; the subclasses override
 * those hooks, choose a look and leave the painting to the next paint event. A background belongs
 * in handleBeforeDrawRect(), under the image and title, and anything that must lie on top in
 * handleAfterDrawRect(). Properties are set first and awakeFromNib() is called after them, so a
 * subclass can derive its starting look there.
 */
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
#include <QPainterPath>
#include <QString>

// Used here only as a pointer, so the forward declaration is enough; code that works with
// RepeatActionButton::timer() includes <QTimer> itself.
class QTimer;

#include <functional>
#include <memory>
#include <optional>

// A title with one style over its whole length.
struct ZTAttributedTitle {
  QString text;
  // An empty optional means that the title makes no choice and the button supplies one:
  // DefaultTitleColour() for the colour, alignment() for the alignment.
  std::optional<QFont> font;
  std::optional<QColor> colour;
  std::optional<Qt::Alignment> alignment;  // unset: the button's
  double firstLineIndent = 0;
  bool underline = false;

  // Leaves each optional empty, the indent at 0 and the underline off, so Plain("OK") carries its
  // text alone. The text comes by value and is moved in, so a temporary is not copied.
  static ZTAttributedTitle Plain(QString text) {
    ZTAttributedTitle title;
    title.text = std::move(text);
    return title;
  }
};

// Incomplete in this header. TrackingButton holds a std::unique_ptr to it, and deleting through
// that pointer needs the full type.
class ZTButtonCell;

// Subclasses shape it at three points: trackingOptions() decides whether pointer hooks run, the
// handleMouse hooks choose the look, and the two draw hooks paint around the image and title. Its
// data is private, so a subclass changes the picture through ShowImage() and the title through
// setTitle() or the setup methods.
class TrackingButton : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QString identifier READ identifier WRITE setIdentifier)
  Q_PROPERTY(int state READ state WRITE setState)
  Q_PROPERTY(int imagePosition READ imagePosition WRITE setImagePosition)

 public:
  // Image placement, numbered as the interface files give it.
  enum ImagePosition { kNoImage = 0, kImageOnly, kImageLeft, kImageRight, kImageBelow, kImageAbove, kImageOverlaps,
                       // Counting from 0, left is 2, overlaps is 6, leading is 7 and trailing is
                       // 8. These integers arrive through the imagePosition property, so a new
                       // placement goes at the end; one put in the middle would renumber those
                       // after it.
                       kImageLeading, kImageTrailing };
  // Bits to be combined into the trackingOptions() mask: 0x41 is 0x40 + 0x01, and 0x181 is 0x100 +
  // 0x80 + 0x01.
  static constexpr unsigned kTrackEnteredExited = 0x01;
  static constexpr unsigned kTrackActiveInActiveApp = 0x40;
  static constexpr unsigned kTrackActiveAlways = 0x80;

  explicit TrackingButton(QWidget* parent = nullptr);
  // Has to be defined where ZTButtonCell is a complete type, since it destroys cell_; defaulting
  // it here in the header would not compile.
  ~TrackingButton() override;

  // A cell takes over the drawing of the image and the title; the button owns it.
  void setCell(std::unique_ptr<ZTButtonCell> cell);
  // Lends the pointer and keeps the ownership: it dangles once setCell() installs another cell or
  // the button is destroyed. Test it for null, as a button can do without a cell.
  ZTButtonCell* cell() const { return cell_.get(); }

  void setupTitle(const QString& title, const std::optional<QColor>& colour);
  void setupAttributedTitle(const ZTAttributedTitle& title, const std::optional<QColor>& colour);
  // The title is passed by value, so the font and colour are laid over a copy and the caller's
  // object keeps its own style.
  void setupAttributedTitle(ZTAttributedTitle title, const std::optional<QFont>& font, const std::optional<QColor>& colour);
  // A reference to the live title, not a snapshot: after the next title change it shows the new
  // text and style. Copy it if the old ones are needed later.
  const ZTAttributedTitle& attributedTitle() const { return title_; }
  // A plain title in the current style.
  virtual void setTitle(const QString& title);
  QString title() const { return title_.text; }

  // The image shown now, and the one shown while held.
  QImage image() const { return image_; }
  // The virtual way in for a new picture. MouseOverButton overrides it to record the picture as
  // its normal one too, so code that swaps pictures for a passing state has to call ShowImage():
  // sending the hover picture through setImage() would overwrite the normal image, and leaving the
  // button could not bring it back.
  virtual void setImage(const QImage& image) { ShowImage(image); }
  QImage alternateImage() const { return alternateImage_; }
  void setAlternateImage(const QImage& image);
  int imagePosition() const { return imagePosition_; }
  void setImagePosition(int position);
  Qt::Alignment alignment() const { return alignment_; }
  // Stores the value without calling update(), so on a button already on screen the caller
  // requests the repaint.
  void setAlignment(Qt::Alignment alignment) { alignment_ = alignment; }
  QString identifier() const { return identifier_; }
  void setIdentifier(const QString& identifier) { identifier_ = identifier; }
  // -1 mixed, 0 off, 1 on.
  int state() const { return state_; }
  // Virtual because the switch buttons tie a look to the state. The state property writes through
  // this method, so setting "state" by name reaches the override as well.
  virtual void setState(int state);
  bool isPointerInside() const { return pointerInside_; }

  // The platform's own look: image and title by imagePosition.
  QSize sizeHint() const override;
  // The title's colour when the title has none.
  QColor DefaultTitleColour() const;

  // What the interface files call once their attributes are set.
  virtual void awakeFromNib();

 protected:
  // With 0 the pointer hooks do not run, so a direct subclass that overrides handleMouseEnter()
  // has to override this too. ColorBGButton and TitleColoredButton, for example, leave it at 0.
  virtual unsigned trackingOptions() const { return 0; }
  virtual void handleMouseEnter(QEvent* event);
  virtual void handleMouseExit(QEvent* event);
  // Both press hooks are empty here and MouseOverButton adds nothing to them, so its direct
  // subclasses lose nothing by not calling up. The enter and exit hooks differ: MouseOverButton
  // gives them work that an override has to preserve.
  virtual void handleMouseDown() {}
  virtual void handleMouseUp() {}
  // What this paints lies beneath the image and title. The painter is lent by reference, so wrap a
  // changed clip or transform in save() and restore() to keep it out of later drawing.
  virtual void handleBeforeDrawRect(QPainter& painter, const QRectF& rect);
  // Comes after the image and title, so nothing of theirs can cover it;
  // ColoredBorderMouseOverButton and ColoredBorderButton override it for their borders.
  virtual void handleAfterDrawRect(QPainter& painter, const QRectF& rect);
  virtual bool callSupperDrawRect() const { return true; }
  // Re-applies the enabled look (images, colours) after loading or a move.
  virtual void ApplyEnabledState() {}
  void ShowImage(const QImage& image);
  void DrawFlat(QPainter& painter);
  void DrawTitle(QPainter& painter, const QRectF& rect);

  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  // clicked() is sent from QAbstractButton's own press and release handling, so a subclass that
  // overrides these two has to pass the event up, or the click is lost.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  // Qt reports an enabled change here as QEvent::EnabledChange, because setEnabled() is not
  // virtual. Font, palette and style changes arrive by the same route, so an override has to test
  // the event's type and pass the rest up.
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  bool Tracks() const;
  QSizeF TitleSize() const;
  void UpdateAccessibleName();

  std::unique_ptr<ZTButtonCell> cell_;
  ZTAttributedTitle title_;
  QImage image_;
  QImage alternateImage_;
  int imagePosition_ = kImageLeading;
  Qt::Alignment alignment_ = Qt::AlignHCenter;
  QString identifier_;
  // Separate from QAbstractButton's checked flag, which has two values and could not hold -1 for
  // mixed.
  int state_ = 0;
  // Private, so subclasses read it through isPointerInside().
  bool pointerInside_ = false;
  bool tracking_ = false;  // a press is held
};

// image() is what is on screen now, while normalImage_, mouseoverImage_ and disStateImage_ are the
// sources it is chosen from as the pointer and the enabled state change. The picture for a held
// press is not among them: it stays in TrackingButton as alternateImage().
class MouseOverButton : public TrackingButton {
  Q_OBJECT

 public:
  using Callback = std::function<void(MouseOverButton*)>;

  explicit MouseOverButton(QWidget* parent = nullptr);

  // Shows the image and records it as the normal one.
  void setImage(const QImage& image) override;
  QImage normalImage() const { return normalImage_; }
  // Only records: the picture on screen stays as it is until a later swap. setImage() changes both
  // at once.
  void setNormalImage(const QImage& image) { normalImage_ = image; }
  QImage mouseoverImage() const { return mouseoverImage_; }
  void setMouseoverImage(const QImage& image) { mouseoverImage_ = image; }
  QImage disStateImage() const { return disStateImage_; }
  void setDisStateImage(const QImage& image) { disStateImage_ = image; }
  // The four images of a base name: "Nor", "On" (pointer over), "Down", "Dis".
  void setImagesNamed(const QString& normal, const QString& over, const QString& down, const QString& disabled = {});
  // Both callbacks start empty, and calling an empty std::function throws std::bad_function_call,
  // so they have to be tested before the call. The button is passed as the argument, so a callback
  // need not capture it.
  void setEnteredBlock(Callback block) { enteredBlock_ = std::move(block); }
  void setExitedBlock(Callback block) { exitedBlock_ = std::move(block); }

 protected:
  // Contains 0x80 and not 0x40, so the pointer hooks run even while the application is in the
  // background.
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

// Overrides setTitle() and awakeFromNib(), the two points at which a title arrives, so that the
// stored colour can be laid over new text as well as over the loaded title.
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
  // Stores the flag only; a title already shown is not restyled here, so set the flag before the
  // title it is meant for.
  void setUnderline(bool underline) { underline_ = underline; }
  void setTitle(const QString& title) override;

 private:
  bool underline_ = false;
};

// Adds title colours for normal, pointer over and pressed. current_ is the colour in use, kept
// apart from the three settings so that a passing state need not overwrite any of them.
class ColoredMouseOverButton : public MouseOverButton {
  Q_OBJECT

 public:
  using MouseOverButton::MouseOverButton;
  QColor titleColor() const { return titleColor_; }
  void setTitleColor(const QColor& colour);
  QColor onTitleColor() const { return onTitleColor_; }
  // Stored for a later pointer event; a title on screen is not recoloured here. The same holds for
  // setDownTitleColor().
  void setOnTitleColor(const QColor& colour) { onTitleColor_ = colour; }
  QColor downTitleColor() const { return downTitleColor_; }
  void setDownTitleColor(const QColor& colour) { downTitleColor_ = colour; }
  QColor currentTitleColor() const { return current_; }
  void setTitle(const QString& title) override;
  void awakeFromNib() override;

 protected:
  // Takes the place of MouseOverButton's version in the virtual call, so it has to call up if the
  // image swap and the entered callback are to go on working.
  void handleMouseEnter(QEvent* event) override;
  void handleMouseExit(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // current_ is private, so this is how a subclass puts another colour in use.
  void SetCurrentColour(const QColor& colour);

 private:
  QColor titleColor_;
  QColor onTitleColor_;
  QColor downTitleColor_;
  QColor current_;
};

// A sibling of ColoredMouseOverButton, not a subclass of it: there is no pressed colour and no
// press override here, and the current colour can be set from outside through setCurrTitleColor().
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

// The background goes into the before hook, so the button's ordinary image, which still follows
// the pointer, and its title are drawn over it.
class ImageBGMouseOverButton : public ColoredMouseOverButton {
  Q_OBJECT

 public:
  using ColoredMouseOverButton::ColoredMouseOverButton;
  QImage background() const { return background_; }
  // Requests the repaint itself, so the caller need not. QImage shares its pixels until one copy
  // is written to, so keeping a copy is cheap.
  void setBackground(const QImage& image) {
    background_ = image;
    update();
  }

 protected:
  void handleBeforeDrawRect(QPainter& painter, const QRectF& rect) override;

 private:
  QImage background_;
};

// Overrides paintEvent() as a whole instead of a draw hook, so that method alone decides what is
// drawn and in which order; the before and after hooks run only if it calls up.
class GradienBGMouseOverButton : public MouseOverButton {
  Q_OBJECT

 public:
  using MouseOverButton::MouseOverButton;
  // Plain public fields: assigning to them has no side effect, so call update() after changing
  // them on a visible button.
  bool enableGradient = false;
  int gradientAngle = 0;
  QColor startColor;
  QColor endColor;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// ---- colour-background and border buttons ----
// Colours left unset (invalid) keep whatever is painted now, so a button configured with only a
// normal colour never blanks itself under the pointer or while pressed.

class MouseOverColorBGButton : public TrackingButton {
  Q_OBJECT
  Q_PROPERTY(QColor norBGColor READ norBGColor WRITE setNorBGColor)
  Q_PROPERTY(QColor onBGColor READ onBGColor WRITE setOnBGColor)
  Q_PROPERTY(QColor downBGColor READ downBGColor WRITE setDownBGColor)
  Q_PROPERTY(QColor disBGColor READ disBGColor WRITE setDisBGColor)
  Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius)
  Q_PROPERTY(double inset READ inset WRITE setInset)

 public:
  using TrackingButton::TrackingButton;
  // A QColor made without arguments is invalid, which is the mark for "not set", so test isValid()
  // before using one. QColor(0, 0, 0, 0) is valid and counts as a real choice of full
  // transparency.
  QColor norBGColor() const { return norBGColor_; }
  // Like the setters below, this stores without calling update(). Set the values before
  // awakeFromNib(), or request the repaint yourself.
  void setNorBGColor(const QColor& c) { norBGColor_ = c; }
  QColor onBGColor() const { return onBGColor_; }
  void setOnBGColor(const QColor& c) { onBGColor_ = c; }
  QColor downBGColor() const { return downBGColor_; }
  void setDownBGColor(const QColor& c) { downBGColor_ = c; }
  QColor disBGColor() const { return disBGColor_; }
  void setDisBGColor(const QColor& c) { disBGColor_ = c; }
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double r) { cornerRadius_ = r; }
  double inset() const { return inset_; }
  void setInset(double inset) { inset_ = inset; }
  QColor privColor() const { return privColor_; }
  void setPrivColor(const QColor& c) { privColor_ = c; }
  // Hides QObject::inherits(const char*) for this type and its subclasses. To ask for the class by
  // name, write button->QObject::inherits(...) or go through a QObject pointer.
  bool inherits() const { return inherits_; }
  void setInherits(bool inherits) { inherits_ = inherits; }
  void awakeFromNib() override;

 protected:
  // Tracks the pointer under the same mask as MouseOverButton without descending from it, so there
  // is no hover image and there are no enter or exit callbacks here.
  unsigned trackingOptions() const override { return 0x181; }
  void handleMouseEnter(QEvent* event) override;
  void handleMouseExit(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // ArrowMouseOverButton replaces this painting but inherits the pointer and press handling, so
  // the choice of a fill belongs in those handlers and not here.
  void handleBeforeDrawRect(QPainter& painter, const QRectF& rect) override;
  // An invalid colour has to leave the present fill alone. With only the normal colour set to
  // grey, entering the button asks for the unset onBGColor, and the grey must stay.
  void UseFill(const QColor& c);

 private:
  // Private, so ArrowMouseOverButton reaches these through the public accessors.
  QColor norBGColor_, onBGColor_, downBGColor_, disBGColor_, privColor_;
  double cornerRadius_ = 0;
  double inset_ = 0;
  bool inherits_ = false;
};

// A tab shaped as an arrow; directions 1 to 4 point at the left, top, right and bottom edge.
class ArrowMouseOverButton : public MouseOverColorBGButton {
  Q_OBJECT
  Q_PROPERTY(int direction READ direction WRITE setDirection)

 public:
  using MouseOverColorBGButton::MouseOverColorBGButton;
  int direction() const { return direction_; }
  // Any number is stored unchecked: 5 is kept as it is, and ArrowPath() then returns an empty
  // path. The direction alters the shape, so a repaint is requested.
  void setDirection(int direction) {
    direction_ = direction;
    update();
  }
  void awakeFromNib() override;
  // The arrow in the button's upward coordinates; empty for directions outside 1 to 4.
  static QPainterPath ArrowPath(const QRectF& r, int direction, double cornerRadius);

 protected:
  // ArrowPath() works with y growing upward, while QPainter's y grows downward by default, so the
  // path has to be flipped before it is painted: in a button 20 high, y = 5 belongs at 15. Without
  // the flip, directions 2 (top) and 4 (bottom) would trade places.
  void handleBeforeDrawRect(QPainter& painter, const QRectF& rect) override;

 private:
  // 0 lies outside 1 to 4, so there is no arrow until a direction is set.
  int direction_ = 0;
};

// Leaves trackingOptions() at 0, so it answers to presses and not to the pointer; subclasses that
// want a hover look override the mask.
class ColorBGButton : public TrackingButton {
  Q_OBJECT
  Q_PROPERTY(QColor bgColor READ bgColor WRITE setBgColor)
  Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor)
  Q_PROPERTY(double leftCornerRadius READ leftCornerRadius WRITE setLeftCornerRadius)
  Q_PROPERTY(double rightCornerRadius READ rightCornerRadius WRITE setRightCornerRadius)
  Q_PROPERTY(bool displayShadow READ displayShadow WRITE setDisplayShadow)

 public:
  explicit ColorBGButton(QWidget* parent = nullptr);
  QColor bgColor() const { return bgColor_; }
  // bgColor_ is private, so a subclass that wants another fill, even for a moment, has to go
  // through this setter and then request the repaint, as there is no update() here.
  void setBgColor(const QColor& c) { bgColor_ = c; }
  QColor borderColor() const { return borderColor_; }
  void setBorderColor(const QColor& c) { borderColor_ = c; }
  double leftCornerRadius() const { return leftCornerRadius_; }
  void setLeftCornerRadius(double r) { leftCornerRadius_ = r; }
  double rightCornerRadius() const { return rightCornerRadius_; }
  void setRightCornerRadius(double r) { rightCornerRadius_ = r; }
  bool displayShadow() const { return displayShadow_; }
  void setDisplayShadow(bool shadow) { displayShadow_ = shadow; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void handleBeforeDrawRect(QPainter& painter, const QRectF& rect) override;

 private:
  QColor bgColor_, borderColor_;
  double leftCornerRadius_ = 0;
  double rightCornerRadius_ = 0;
  bool displayShadow_ = false;
  // Its own record of a press, as TrackingButton's tracking_ is private and has no accessor.
  bool pressed_ = false;
};

// Has the same pair of overrides as TitleColoredButton, setTitle() and awakeFromNib(), but
// descends from ColorBGButton and so cannot inherit them.
class TitledColorBGButton : public ColorBGButton {
  Q_OBJECT
  Q_PROPERTY(QColor titleColor READ titleColor WRITE setTitleColor)

 public:
  using ColorBGButton::ColorBGButton;
  QColor titleColor() const { return titleColor_; }
  void setTitleColor(const QColor& c) { titleColor_ = c; }
  void awakeFromNib() override;
  void setTitle(const QString& title) override;

 private:
  QColor titleColor_;
};

class MouseOverTitledColorBGButton : public TitledColorBGButton {
  Q_OBJECT
  Q_PROPERTY(QColor hoverColor READ hoverColor WRITE setHoverColor)
  Q_PROPERTY(QColor downColor READ downColor WRITE setDownColor)
  Q_PROPERTY(QColor hoverBorderColor READ hoverBorderColor WRITE setHoverBorderColor)
  Q_PROPERTY(QColor downBorderColor READ downBorderColor WRITE setDownBorderColor)

 public:
  using TitledColorBGButton::TitledColorBGButton;
  QColor hoverColor() const { return hoverColor_; }
  void setHoverColor(const QColor& c) { hoverColor_ = c; }
  QColor downColor() const { return downColor_; }
  void setDownColor(const QColor& c) { downColor_ = c; }
  QColor hoverBorderColor() const { return hoverBorderColor_; }
  void setHoverBorderColor(const QColor& c) { hoverBorderColor_ = c; }
  QColor downBorderColor() const { return downBorderColor_; }
  void setDownBorderColor(const QColor& c) { downBorderColor_ = c; }
  void awakeFromNib() override;

 protected:
  // Contains 0x40 and not 0x80, so the hover look appears only while the application is active.
  unsigned trackingOptions() const override { return 0x41; }
  void handleMouseEnter(QEvent* event) override;
  void handleMouseExit(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Fill and border go in as a pair, so that one change of pointer or press cannot leave the fill
  // of one look with the border of another.
  void Use(const QColor& fill, const QColor& border);
  QColor hoverColor_, downColor_, hoverBorderColor_, downBorderColor_;
  // Kept apart from the base class's bgColor_ and borderColor_, which a passing look has to
  // overwrite. Without a normal pair to return to, the configured colours would be lost at the
  // first hover.
  QColor normalFill_, overFill_, normalBorder_, overBorder_, pressedBorder_;
};

// Normal, pointer over, pressed and disabled each have a fill and a title colour. Pointer and
// press changes come through the handlers and enabled changes through changeEvent(), so a title
// colour has to suit the whole condition of the button and not just the latest event.
class TitledColorBGMouseOverbutton : public MouseOverButton {
  Q_OBJECT
  Q_PROPERTY(QColor norBGColor READ norBGColor WRITE setNorBGColor)
  Q_PROPERTY(QColor onBGColor READ onBGColor WRITE setOnBGColor)
  Q_PROPERTY(QColor downBGColor READ downBGColor WRITE setDownBGColor)
  Q_PROPERTY(QColor disBGColor READ disBGColor WRITE setDisBGColor)
  Q_PROPERTY(QColor norTitleColor READ norTitleColor WRITE setNorTitleColor)
  Q_PROPERTY(QColor onTitleColor READ onTitleColor WRITE setOnTitleColor)
  Q_PROPERTY(QColor downTitleColor READ downTitleColor WRITE setDownTitleColor)
  Q_PROPERTY(QColor disTitleColor READ disTitleColor WRITE setDisTitleColor)
  Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius)

 public:
  using MouseOverButton::MouseOverButton;
  QColor norBGColor() const { return norBGColor_; }
  void setNorBGColor(const QColor& c) { norBGColor_ = c; }
  QColor onBGColor() const { return onBGColor_; }
  void setOnBGColor(const QColor& c) { onBGColor_ = c; }
  QColor downBGColor() const { return downBGColor_; }
  void setDownBGColor(const QColor& c) { downBGColor_ = c; }
  QColor disBGColor() const { return disBGColor_; }
  void setDisBGColor(const QColor& c) { disBGColor_ = c; }
  QColor norTitleColor() const { return norTitleColor_; }
  void setNorTitleColor(const QColor& c) { norTitleColor_ = c; }
  QColor onTitleColor() const { return onTitleColor_; }
  void setOnTitleColor(const QColor& c) { onTitleColor_ = c; }
  QColor downTitleColor() const { return downTitleColor_; }
  void setDownTitleColor(const QColor& c) { downTitleColor_ = c; }
  QColor disTitleColor() const { return disTitleColor_; }
  void setDisTitleColor(const QColor& c) { disTitleColor_ = c; }
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double r) { cornerRadius_ = r; }
  void awakeFromNib() override;
  // Q_INVOKABLE enters it in the meta-object, so QMetaObject::invokeMethod() can call it by name,
  // queued as well. Renaming it would break such a call at run time without a compile error.
  Q_INVOKABLE void updateAttributedTitleColor(const QColor& colour);

 protected:
  unsigned trackingOptions() const override { return 0x41; }
  void handleBeforeDrawRect(QPainter& painter, const QRectF& rect) override;
  void handleMouseEnter(QEvent* event) override;
  void handleMouseExit(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ApplyTitleRule();
  void RequestInitialTitleColour();
  QColor norBGColor_, onBGColor_, downBGColor_, disBGColor_;
  QColor norTitleColor_, onTitleColor_, downTitleColor_, disTitleColor_;
  // An unset colour keeps what is painted now, which takes a memory of the last fill used.
  QColor lastFill_;
  double cornerRadius_ = 0;
  // Held here as well as in TrackingButton, whose own pointer and press flags are private.
  bool inside_ = false;
  bool pressed_ = false;
};

// The title colours come from ColoredMouseOverButton, which overrides the mouse events themselves,
// while the fill uses the handleMouseDown() and handleMouseUp() hooks. The fill therefore follows
// a press only as long as the base class passes the event up to TrackingButton.
class ColoredBGMouseOverButton : public ColoredMouseOverButton {
  Q_OBJECT
  Q_PROPERTY(QColor bgColor READ bgColor WRITE setBgColor)
  Q_PROPERTY(QColor onBGColor READ onBGColor WRITE setOnBGColor)
  Q_PROPERTY(QColor downBGColor READ downBGColor WRITE setDownBGColor)

 public:
  using ColoredMouseOverButton::ColoredMouseOverButton;
  // The configured normal fill. The one in use is currentFill(), which differs from it while a
  // pointer or pressed fill is shown.
  QColor bgColor() const { return bgColor_; }
  void setBgColor(const QColor& c);
  QColor onBGColor() const { return onBGColor_; }
  void setOnBGColor(const QColor& c) { onBGColor_ = c; }
  QColor downBGColor() const { return downBGColor_; }
  void setDownBGColor(const QColor& c) { downBGColor_ = c; }
  QColor currentFill() const { return fill_; }

 protected:
  void handleBeforeDrawRect(QPainter& painter, const QRectF& rect) override;
  void handleMouseEnter(QEvent* event) override;
  void handleMouseExit(QEvent* event) override;
  void handleMouseDown() override;
  void handleMouseUp() override;

 private:
  void Use(const QColor& c);
  QColor bgColor_, onBGColor_, downBGColor_, fill_;
};

// The counterpart of ColoredBGMouseOverButton for borders: three settings, and border_ for the one
// in use. It draws in the after hook, so the line lies over the image and title.
class ColoredBorderMouseOverButton : public ColoredMouseOverButton {
  Q_OBJECT
  Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor)
  Q_PROPERTY(QColor onBorderColor READ onBorderColor WRITE setOnBorderColor)
  Q_PROPERTY(QColor downBorderColor READ downBorderColor WRITE setDownBorderColor)

 public:
  using ColoredMouseOverButton::ColoredMouseOverButton;
  QColor borderColor() const { return borderColor_; }
  void setBorderColor(const QColor& c);
  QColor onBorderColor() const { return onBorderColor_; }
  void setOnBorderColor(const QColor& c) { onBorderColor_ = c; }
  QColor downBorderColor() const { return downBorderColor_; }
  void setDownBorderColor(const QColor& c) { downBorderColor_ = c; }
  QColor currentBorder() const { return border_; }

 protected:
  void handleAfterDrawRect(QPainter& painter, const QRectF& rect) override;
  void handleMouseEnter(QEvent* event) override;
  void handleMouseExit(QEvent* event) override;
  void handleMouseDown() override;
  void handleMouseUp() override;

 private:
  void Use(const QColor& c);
  QColor borderColor_, onBorderColor_, downBorderColor_, border_;
};

class BackgroundMouseOverButton : public MouseOverButton {
  Q_OBJECT
  Q_PROPERTY(bool enableBordered READ enableBordered WRITE setEnableBordered)
  Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor)
  Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius)
  Q_PROPERTY(QColor innerBorderColor READ innerBorderColor WRITE setInnerBorderColor)

 public:
  // setupDefaultValues() is not virtual, so the constructor can call it without missing a subclass
  // version. The member initialisers have run by then, so whatever it assigns replaces them, the
  // 8.0 of cornerRadius_ included.
  explicit BackgroundMouseOverButton(QWidget* parent = nullptr) : MouseOverButton(parent) { setupDefaultValues(); }
  bool enableBordered() const { return enableBordered_; }
  // Requests a repaint; the colour and radius setters below only store.
  void setEnableBordered(bool enable) {
    enableBordered_ = enable;
    update();
  }
  QColor fillColor() const { return fillColor_; }
  void setFillColor(const QColor& c) { fillColor_ = c; }
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double r) { cornerRadius_ = r; }
  QColor innerBorderColor() const { return innerBorderColor_; }
  void setInnerBorderColor(const QColor& c) { innerBorderColor_ = c; }
  void awakeFromNib() override;
  void setupDefaultValues();

 protected:
  void handleBeforeDrawRect(QPainter& painter, const QRectF& rect) override;

 private:
  bool enableBordered_ = false;
  QColor fillColor_, innerBorderColor_;
  double cornerRadius_ = 8.0;
};

// ---- switch, toggle, enable/disable and repeat buttons ----
// The switches do not change state on a click: the owner's action calls setState().

class MouseOverSwitchButton : public ColoredMouseOverButton {
  Q_OBJECT
  Q_PROPERTY(QString alternateTitle READ alternateTitle WRITE setAlternateTitle)

 public:
  explicit MouseOverSwitchButton(QWidget* parent = nullptr);
  // Only the off state has images of its own to configure. The on state uses those of the button
  // itself, and switching to off replaces them there, so they have to be captured in onSet_
  // beforehand.
  QImage offStateOverImage() const { return offStateOverImage_; }
  void setOffStateOverImage(const QImage& image) { offStateOverImage_ = image; }
  QImage offStateNormalImage() const { return offStateNormalImage_; }
  void setOffStateNormalImage(const QImage& image) { offStateNormalImage_ = image; }
  QImage offStateDownImage() const { return offStateDownImage_; }
  void setOffStateDownImage(const QImage& image) { offStateDownImage_ = image; }
  QImage offStateDisImage() const { return offStateDisImage_; }
  void setOffStateDisImage(const QImage& image) { offStateDisImage_ = image; }
  // The off state's title, as the interface files give it.
  QString alternateTitle() const { return alternateTitle_; }
  void setAlternateTitle(const QString& title) { alternateTitle_ = title; }
  // The button as configured is its on state.
  virtual void getImages();
  // The capture has to come before the first switch to off: once the off images are in place, the
  // on look can no longer be read from the button.
  void awakeFromNib() override;
  void setState(int state) override;

 protected:
  // The whole look of one state, handled as a unit so that a switch cannot leave the hover image
  // of one state beside the normal image of another.
  struct ImageSet {
    QImage over, normal, down, disabled;
  };
  ImageSet CapturedOn() const;
  void ApplySet(const ImageSet& set);
  ImageSet onSet_;
  // An unset optional means that no title was captured, which is not the same as a captured empty
  // title, so test it before use.
  std::optional<QString> onTitle_, offTitle_;

 private:
  QImage offStateOverImage_, offStateNormalImage_, offStateDownImage_, offStateDisImage_;
  QString alternateTitle_;
};

// Adds a third look, for state -1. The off images are private in the base class and are read
// through its accessors, while onSet_ and the two titles are protected and open to this class.
class MixedStateMouseOverSwitchButton : public MouseOverSwitchButton {
  Q_OBJECT
  Q_PROPERTY(QString mixStateTitle READ mixStateTitle WRITE setMixStateTitle)

 public:
  using MouseOverSwitchButton::MouseOverSwitchButton;
  QImage mixStateOverImage() const { return mixStateOverImage_; }
  void setMixStateOverImage(const QImage& image) { mixStateOverImage_ = image; }
  QImage mixStateNormalImage() const { return mixStateNormalImage_; }
  void setMixStateNormalImage(const QImage& image) { mixStateNormalImage_ = image; }
  QImage mixStateDownImage() const { return mixStateDownImage_; }
  void setMixStateDownImage(const QImage& image) { mixStateDownImage_ = image; }
  QImage mixStateDisImage() const { return mixStateDisImage_; }
  void setMixStateDisImage(const QImage& image) { mixStateDisImage_ = image; }
  QString mixStateTitle() const { return mixStateTitle_; }
  void setMixStateTitle(const QString& title) { mixStateTitle_ = title; }
  // Replaces the base version in the virtual call, so it has to call up as well, or the on and off
  // looks are not captured.
  void getImages() override;
  void setState(int state) override;

 private:
  QImage mixStateOverImage_, mixStateNormalImage_, mixStateDownImage_, mixStateDisImage_;
  QString mixStateTitle_;
};

// Not a MouseOverSwitchButton: it keeps one image for each of two states and no titles, and its
// getImages() is not virtual.
class MouseOverSimpleSwitchButton : public MouseOverButton {
  Q_OBJECT

 public:
  explicit MouseOverSimpleSwitchButton(QWidget* parent = nullptr);
  QImage stateOnImage() const { return stateOnImage_; }
  void setStateOnImage(const QImage& image) { stateOnImage_ = image; }
  QImage stateOffImage() const { return stateOffImage_; }
  void setStateOffImage(const QImage& image) { stateOffImage_ = image; }
  void getImages();
  void awakeFromNib() override;
  void setState(int state) override;

 private:
  QImage stateOnImage_, stateOffImage_;
};

// Toggles itself when released inside.
class MultiStateImageBGMouseOverButton : public TitleColoredButton {
  Q_OBJECT
  Q_PROPERTY(bool onStateChange READ onStateChange WRITE setOnStateChange)

 public:
  using TitleColoredButton::TitleColoredButton;
  QImage offStateBG() const { return offStateBG_; }
  void setOffStateBG(const QImage& image) { offStateBG_ = image; }
  QImage onStateBG() const { return onStateBG_; }
  void setOnStateBG(const QImage& image) { onStateBG_ = image; }
  QImage hoverBG() const { return hoverBG_; }
  void setHoverBG(const QImage& image) { hoverBG_ = image; }
  bool onStateChange() const { return onStateChange_; }
  void setOnStateChange(bool change) { onStateChange_ = change; }
  // Returns the background in use; the other three images are the candidates it is taken from.
  QImage currentBackground() const { return background_; }
  void awakeFromNib() override;
  void setState(int state) override;

 protected:
  unsigned trackingOptions() const override { return 0x41; }
  // The toggle waits for the release, so a press that is dragged off the button and let go outside
  // leaves the state as it was.
  void mouseReleaseEvent(QMouseEvent* event) override;
  void handleBeforeDrawRect(QPainter& painter, const QRectF& rect) override;
  void handleMouseEnter(QEvent* event) override;
  void handleMouseExit(QEvent* event) override;

 private:
  QImage offStateBG_, onStateBG_, hoverBG_, background_;
  // Kept beside TrackingButton's private state_, so change the state through setState() and not by
  // writing this flag alone, or the two drift apart.
  bool on_ = false;
  bool onStateChange_ = false;
};

class ColoredBorderButton : public ColoredMouseOverButton {
  Q_OBJECT
  Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor)
  Q_PROPERTY(QColor onStateBorderColor READ onStateBorderColor WRITE setOnStateBorderColor)
  Q_PROPERTY(QColor offStateBorderColor READ offStateBorderColor WRITE setOffStateBorderColor)

 public:
  using ColoredMouseOverButton::ColoredMouseOverButton;
  QColor borderColor() const { return borderColor_; }
  void setBorderColor(const QColor& c) { borderColor_ = c; }
  QColor onStateBorderColor() const { return onStateBorderColor_; }
  void setOnStateBorderColor(const QColor& c) { onStateBorderColor_ = c; }
  QColor offStateBorderColor() const { return offStateBorderColor_; }
  void setOffStateBorderColor(const QColor& c) { offStateBorderColor_ = c; }
  QImage offStateImage() const { return offStateImage_; }
  void setOffStateImage(const QImage& image) { offStateImage_ = image; }
  void setState(int state) override;

 protected:
  // Takes the raw Qt event and not the hook, so inside_ does not depend on trackingOptions(). The
  // event still has to go up, because TrackingButton turns it into handleMouseEnter().
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void handleAfterDrawRect(QPainter& painter, const QRectF& rect) override;

 private:
  QColor borderColor_, onStateBorderColor_, offStateBorderColor_;
  QImage offStateImage_;
  bool inside_ = false;
};

// Held down, sends clicked() after 1.0 s and then every 0.2 s until released, wherever the
// pointer is; the ordinary click follows a release inside.
class RepeatActionButton : public MouseOverButton {
  Q_OBJECT

 public:
  // Held for 1.5 s and released inside, the button sends clicked() at about 1.0, 1.2 and 1.4 s and
  // once more for the release, four in all. A press shorter than 1.0 s gives the ordinary click
  // alone.
  static constexpr int kFirstRepeatMs = 1000;
  static constexpr int kRepeatEveryMs = 200;
  explicit RepeatActionButton(QWidget* parent = nullptr);
  QTimer* timer() const { return timer_; }
  bool mouseUpFlag() const { return mouseUpFlag_; }
  void startTimerChecker();
  // Every way out of a hold has to stop the timer, or clicked() goes on after the button is let
  // go.
  void cancelDelayChecker();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // A button that is hidden or disabled while held may not receive the release, so these two
  // events have to end the hold as well.
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  void timerCallback();

 private:
  QTimer* timer_ = nullptr;
  // True while no press is held, hence the starting value.
  bool mouseUpFlag_ = true;
};

class RepeatActionColorButton : public RepeatActionButton {
  Q_OBJECT
  Q_PROPERTY(QColor titleColor READ titleColor WRITE setTitleColor)

 public:
  using RepeatActionButton::RepeatActionButton;
  QColor titleColor() const { return titleColor_; }
  // Stores only. Unlike TitleColoredButton, this class does not override setTitle(), so
  // awakeFromNib() is its one point for applying the colour.
  void setTitleColor(const QColor& c) { titleColor_ = c; }
  void awakeFromNib() override;

 private:
  QColor titleColor_;
};

// Swaps its image pair (image off, alternate image on) with the enabled state.
class EnableDisableButton : public TrackingButton {
  Q_OBJECT

 public:
  using TrackingButton::TrackingButton;
  QImage enableOnImage() const { return enableOnImage_; }
  void setEnableOnImage(const QImage& image) { enableOnImage_ = image; }
  QImage enableOffImage() const { return enableOffImage_; }
  void setEnableOffImage(const QImage& image) { enableOffImage_ = image; }
  QImage disableOnImage() const { return disableOnImage_; }
  void setDisableOnImage(const QImage& image) { disableOnImage_ = image; }
  QImage disableOffImage() const { return disableOffImage_; }
  void setDisableOffImage(const QImage& image) { disableOffImage_ = image; }
  void awakeFromNib() override;

 protected:
  void changeEvent(QEvent* event) override;
  // Half a pair counts as none: with disableOffImage set and disableOnImage null, this returns
  // false. EnableDisableTrackingButton has a rule of its own, so ask this method instead of
  // testing the images.
  virtual bool HasDisabledImages() const { return !disableOnImage_.isNull() && !disableOffImage_.isNull(); }
  // The reaction to an enabled change, apart from the event handling in changeEvent(), so a
  // subclass can replace it without sorting the events again.
  virtual void EnabledChanged();

  QImage enableOnImage_, enableOffImage_, disableOnImage_, disableOffImage_;
};

// Needs its own mask, because the base class leaves tracking at 0 and the enter and exit hooks
// would not run. It does not descend from MouseOverButton, so it has no hover image and no
// callbacks.
class EnableDisableTrackingButton : public EnableDisableButton {
  Q_OBJECT

 public:
  using EnableDisableButton::EnableDisableButton;
  void setTitle(const QString& title) override;

 protected:
  unsigned trackingOptions() const override { return 0x181; }
  bool HasDisabledImages() const override;
  void EnabledChanged() override;
  void handleMouseEnter(QEvent* event) override;
  void handleMouseExit(QEvent* event) override;
  void handleMouseDown() override;
  void handleMouseUp() override;

 private:
  void TitleGrey(int level);
};
