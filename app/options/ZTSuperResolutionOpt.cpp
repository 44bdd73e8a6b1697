/*
 * Runs the panel where the user picks the upscaling device, model, scale, strength and two speed
 * flags, and hands those choices to the preview player. Construction builds the widgets, fills the
 * three pop-ups and then pulls the current state in through refreshOptionDatas; after that the
 * controls' handlers push changes out, storing the device and the last model in the configuration.
 * The player and the configuration may both be null, in which case defaults are shown. The scale
 * also decides the panel's height, because custom resolution adds a row, so a scale change ends in
 * a new layout. The device is shared through the configuration and a notification, which lets the
 * panel follow a change made elsewhere.
 */
#include "options/ZTSuperResolutionOpt.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QRegularExpression>

#include <algorithm>

#include "Base/CConfigurations.h"
#include "Utilities/ZTAssets.h"
#include "Utilities/ZTMainQueue.h"
#include "Utilities/ZTUtilities.h"
#include "custom-ui/LCircleView.h"
#include "custom-ui/LStepperField.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTMenuItemView.h"
#include "custom-ui/ZTSliderBar.h"
#include "model_mgr/AIModelManager.h"
#include "model_mgr/AppConfWrapper.h"
#include "model_mgr/ZTModelInfoWndController.h"
#include "options/ZTOptionPopup.h"
#include "others/ZEBlockWrapper.h"
#include "others/ZTPreviewPlayerWrapper.h"
#include "others/ZTResourceNode.h"

namespace {

constexpr const char* kTag = "options/ZTSuperResolutionOpt";
constexpr int kInfo = 1;

// Forwards the panel's model queries to the AIModelManager singleton. The panel knows just the
// interface, so a caller can hand the constructor another source.
class ManagerModelSource : public ZTSuperResolutionModelSource {
 public:
  std::vector<std::string> styleParameters() const override {
    return AIModelManager::ins().parametersOfCategroy("video_super_resolution", "style");
  }
  std::string styleTitle(const std::string& parameter) const override {
    return AIModelManager::ins().paramTitle(parameter, "style");
  }
  bool videoScaleModelAvailable(int scale, const std::string& styleName) const override {
    return AIModelManager::ins().videoScaleModelAvailable(scale, styleName);
  }
  void switchAIModelScheme(int scheme) override { AIModelManager::ins().switchAIModelScheme(scheme); }
};

// Takes the numbers that the model pop-up carries as tags. Style 3 and unknown numbers, including
// the 0 given to an unrecognised model name, share the default.
QString StyleLogName(int style) {
  switch (style) {
    case 1: return "Video Smooth";
    case 2: return "Super Video More Detail";
    default: return "Video More Detail";
  }
}

// The returned English text is also the key that refreshModelTipLabel passes to ZTLocalizedString,
// so an edit here changes the lookup too.
const char* StyleDescription(int style) {
  switch (style) {
    case 1: return "Restore original, better fidelity, better color. \n Smoother Deblur + Denoise. Eliminate flaws.";
    case 2: return "superDenoise + superDetail, best quality\n but slowly,  Optimized for low-light denoising.";
    default: return "Gen more details, sharpness, clarity, color balance. \n Deblur+Denoise. Better hair & outdoor plants.";
  }
}

// "{w, h}", the platform's text form of a size; the zero size when unreadable.
QSizeF ParseSize(const QString& text) {
  static const QRegularExpression form(R"(^\s*\{\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\}\s*$)");
  const auto match = form.match(text);
  if (!match.hasMatch()) return QSizeF(0, 0);
  bool okW = false;
  bool okH = false;
  const double w = match.captured(1).toDouble(&okW);
  const double h = match.captured(2).toDouble(&okH);
  return okW && okH ? QSizeF(w, h) : QSizeF(0, 0);
}

QLabel* MakeLabel(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  // Without this, Qt guesses the format and would render a text that looks like markup as rich
  // text.
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Measures with the font the widget has at the moment of the call, so set the font first.
int FittedWidth(const QWidget* widget, const QString& text) { return QFontMetrics(widget->font()).horizontalAdvance(text); }

}  // namespace

std::shared_ptr<ZTSuperResolutionModelSource> ZTSuperResolutionModelSource::modelManager() {
  return std::make_shared<ManagerModelSource>();
}

// A null model source is replaced by the one backed by AIModelManager. Order matters in the body:
// widgets first, then connections and validators, then the pop-ups' items, and last
// refreshOptionDatas, which selects among those items by tag.
ZTSuperResolutionOpt::ZTSuperResolutionOpt(ZTPreviewPlayerWrapper* player, std::shared_ptr<AppConfWrapper> conf,
                                           std::shared_ptr<ZTSuperResolutionModelSource> models, QWidget* parent)
    : ZTOptionBaseViewController(player, parent),
      conf_(std::move(conf)),
      models_(models ? std::move(models) : ZTSuperResolutionModelSource::modelManager()) {
  optionEnableCheck_->setObjectName(QStringLiteral("superResolutionEnableCheck"));
  // Widgets get a parent here and are deleted with it. The pop-ups and the two size fields sit in
  // containers of their own, so their geometry is relative to the container and not to the panel.
  QWidget* box = optionParamsContainer_;
  paramStyleLabel_ = MakeLabel(box, ZTLocalizedString("AI Model"));
  paramStyleContainer_ = new QWidget(box);
  paramStylePopup_ = new ZTOptionPopup(paramStyleContainer_);
  paramStyleInfoBtn_ = new MouseOverButton(box);
  paramStyleInfoBtn_->setToolTip(ZTLocalizedString("AI Model Information"));
  paramStyleTipLabel_ = MakeLabel(box, QString());
  paramStyleTipLabel_->setWordWrap(true);
  paramScaleLabel_ = MakeLabel(box, ZTLocalizedString("Upscale"));
  paramScaleContainer_ = new QWidget(box);
  paramScalePopup_ = new ZTOptionPopup(paramScaleContainer_);
  customResolutionContainer_ = new QWidget(box);
  customWidthStepperField_ = new LStepperField(customResolutionContainer_);
  customHeightStepperField_ = new LStepperField(customResolutionContainer_);
  paramGPULabel_ = MakeLabel(box, ZTLocalizedString("Device"));
  paramGPUContainer_ = new QWidget(box);
  paramGPUPopup_ = new ZTOptionPopup(paramGPUContainer_);
  paramSplitLine_ = new QWidget(box);
  paramSplitLine2_ = new QWidget(box);
  strengthTitleLabel_ = MakeLabel(box, ZTLocalizedString("Strength"));
  strengthSlider_ = new ZTSliderBar(box);
  strengthField_ = new LStepperField(box);
  // The step equals the smallest change that the two-decimal format can show.
  strengthField_->setStepValue(0.01);
  strengthField_->setStepperFieldFormat("%.2f");
  strengthTipLabel_ = MakeLabel(box, ZTLocalizedString("Adjust Enhancement Strength"));
  performanceCheckBtn_ = makeCheckButton(box, [this](MouseOverButton* b) { stepModeCheckButtonAction(b); });
  performanceTipLabel_ = MakeLabel(box, ZTLocalizedString(
      "Significantly Improve image quality and reduces VRAM usage, \n But it also substantially slows down AI inference speed."));
  turboCheckBtn_ = makeCheckButton(box, [this](MouseOverButton* b) { turboCheckButtonAction(b); });
  turboTipLabel_ = MakeLabel(box, ZTLocalizedString("Optimized for inference speed with slight quality trade-off."));
  for (QLabel* help : {paramStyleTipLabel_, performanceTipLabel_, turboTipLabel_}) {
    setHelpFont(help);
    help->setWordWrap(true);
    help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  for (LStepperField* field : {customWidthStepperField_, customHeightStepperField_}) {
    field->setStepValue(1);
    field->setStepperFieldFormat("%.0f");
  }
  customWidthStepperField_->setGeometry(0, 0, 100, 30);
  customHeightStepperField_->setGeometry(110, 0, 100, 30);

  // Loading.
  updateOptionTitle(ZTLocalizedString("More Details AI"));
  editStateView_->hide();
  // adjustUIElements reuses the device label's current width instead of measuring it, so the label
  // has to be sized before the first layout.
  paramStyleLabel_->adjustSize();
  paramGPULabel_->adjustSize();
  // The information button is a 15-point circled "i".
  auto infoImage = [this](const char* name) {
    // Scales in device pixels and then tags the image with the ratio. At ratio 2 the image fits 30
    // by 30 pixels but is drawn at 15 by 15 points, which keeps it sharp.
    const qreal ratio = paramStyleInfoBtn_->devicePixelRatioF();
    QImage image = ZTNamedImage(name, ratio).scaled(QSize(15, 15) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(ratio);
    return image;
  };
  paramStyleInfoBtn_->setImage(infoImage("ZTResourceItemInfoNor"));
  paramStyleInfoBtn_->setMouseoverImage(infoImage("ZTResourceItemInfoOn"));
  paramStyleInfoBtn_->setAlternateImage(infoImage("ZTResourceItemInfoDown"));
  for (MouseOverButton* check : {turboCheckBtn_, performanceCheckBtn_}) {
    check->setTitle(ZTLocalizedString(check == turboCheckBtn_ ? "Turbo" : "Step Mode"));
    // This width is kept: the layout places both check buttons with whatever width they already
    // have.
    check->resize(FittedWidth(check, check->title()) + 5 + 20, 20);
  }

  // popupAction reports choices by the user. Code that selects an item itself must call the
  // handler when it wants the effects, as forceUseDeviceAsCPU and followStoredDevice do.
  connect(paramStylePopup_, &ZTOptionPopup::popupAction, this, &ZTSuperResolutionOpt::paramStylePopupButtonAction);
  connect(paramGPUPopup_, &ZTOptionPopup::popupAction, this, &ZTSuperResolutionOpt::paramGPUPopupButtonAction);
  connect(paramScalePopup_, &ZTOptionPopup::popupAction, this, &ZTSuperResolutionOpt::paramScalePopupButtonAction);
  for (ZTOptionPopup* popup : {paramStylePopup_, paramGPUPopup_, paramScalePopup_})
    popup->setValidator([this](ZTOptionPopup* p, int i) { return validateMenuItem(p, i); });
  connect(paramStyleInfoBtn_, &QAbstractButton::clicked, this, [this] { displayModelDetails(paramStyleInfoBtn_); });
  connect(strengthSlider_, &ZTSliderBar::sliderBarValueChange, this, &ZTSuperResolutionOpt::sliderBarValueChange);
  for (LStepperField* field : {strengthField_, customWidthStepperField_, customHeightStepperField_}) {
    // Both signals of a field end in the same handler. The value passed along is dropped because
    // the handler reads the field itself.
    connect(field, &LStepperField::stepperField, this, [this, field](double) { stepperFieldValueDidChanged(field); });
    connect(field, &LStepperField::stepperFieldValueDidChanged, this, [this, field] { stepperFieldValueDidChanged(field); });
  }

  // With the panel as context object, Qt ends this connection when the panel is destroyed.
  connect(ZTNotificationCenter::defaultCenter(), &ZTNotificationCenter::notificationPosted, this,
          [this](const QString& name, const QVariant&, const QVariantMap&) {
            if (name == QLatin1String("keyAccelerationDeviceTypeChanged")) followStoredDevice();
          });

  calculateDevicePopupInitialization();
  stylePopupInitialization();
  scalePopupInitialization();
  refreshOptionDatas();
}

// Without a configuration the result is empty, which followStoredDevice reads as "CPU and GPU" and
// ParseSize as the zero size.
std::string ZTSuperResolutionOpt::confString(const char* key) const { return conf_ ? conf_->GetString(key) : std::string(); }

double ZTSuperResolutionOpt::scalePopupPadding() const { return paramScalePopup_->cell()->padding; }

void ZTSuperResolutionOpt::setScalePadding(double padding) {
  // The padding is written straight into the cell, so the pop-up has to be told to repaint.
  paramScalePopup_->cell()->padding = padding;
  paramScalePopup_->update();
}

// ---- Device ----

void ZTSuperResolutionOpt::calculateDevicePopupInitialization() {
  paramGPUPopup_->clear();
  // Keep this order: the device code below addresses the items by row, 0 for CPU and GPU and 1 for
  // CPU, and not by tag.
  paramGPUPopup_->addItemWithTag("CPU and GPU", 0);
  paramGPUPopup_->addItemWithTag("CPU", 1);
  const bool present = conf_ && conf_->HasKey("AccelerationComputeMode");
  // A missing key counts as "CPUAndGPU" and is not written. A present but unknown value is
  // overwritten: a stored "GPU" becomes "CPUAndGPU" and row 0 is selected.
  const std::string value = present ? confString("AccelerationComputeMode") : std::string("CPUAndGPU");
  if (value == "CPU") {
    paramGPUPopup_->setCurrentIndex(1);
    return;
  }
  if (value != "CPUAndGPU" && conf_) conf_->SetString("AccelerationComputeMode", "CPUAndGPU");
  paramGPUPopup_->setCurrentIndex(0);
}

// Reads the old value before storing the new one, and stores before posting, because
// followStoredDevice compares the pop-up with the stored value. The scheme is switched before the
// model list is rebuilt, since that list is read from the same model source.
void ZTSuperResolutionOpt::paramGPUPopupButtonAction() {
  const bool hadOld = conf_ && conf_->HasKey("AccelerationComputeMode");
  const std::string old = confString("AccelerationComputeMode");
  const bool cpu = paramGPUPopup_->currentIndex() == 1;
  const std::string value = cpu ? "CPU" : "CPUAndGPU";
  if (conf_) conf_->SetString("AccelerationComputeMode", value);
  models_->switchAIModelScheme(cpu ? 0 : 1);
  ZTLogPrint(kInfo, kTag, __LINE__, "Update GPU device : %s", cpu ? "CPU" : "CPU & GPU");
  // A first choice is announced even when it equals the default, since no key existed. Choosing
  // CPU over a stored "CPU" posts nothing, yet the scheme, the model list and the player are still
  // refreshed.
  if (!hadOld || old != value)
    ZTPostNotificationOnMainThread(QStringLiteral("keyAccelerationDeviceTypeChanged"), QVariant(), QVariantMap());
  stylePopupInitialization();
  if (mainPlayer_) mainPlayer_->inferenceDeviceChanged();
}

// Takes the same path as a choice by the user, including the store and the notification.
void ZTSuperResolutionOpt::forceUseDeviceAsCPU() {
  paramGPUPopup_->setCurrentIndex(1);
  paramGPUPopupButtonAction();
}

// The panel's own choice posts the notification after storing the value: nothing differs then.
void ZTSuperResolutionOpt::followStoredDevice() {
  const int stored = confString("AccelerationComputeMode") == "CPU" ? 1 : 0;
  // This check ends the loop in which the handler below posts the notification that leads back
  // here.
  if (paramGPUPopup_->currentIndex() == stored) return;
  paramGPUPopup_->setCurrentIndex(stored);
  // When the stored value is "CPU" or "CPUAndGPU", the handler writes back what is already there
  // and so posts no second notification.
  paramGPUPopupButtonAction();
}

// ---- Model ----

int ZTSuperResolutionOpt::superResolutionDefineOfStyleParam(const QString& name) {
  // These numbers are the pop-up's tags and the styles exchanged with the player; StyleLogName and
  // StyleDescription use them too. An unknown name gets 0.
  if (name == "VIDEO-smooth") return 1;
  if (name == "rozavADERU-MoDetail") return 2;
  if (name == "VIDEO-MoDetail") return 3;
  return 0;
}

// Rebuilds the list from scratch, at construction and after a device choice, then selects the
// player's style again because clearing loses the selection.
void ZTSuperResolutionOpt::stylePopupInitialization() {
  paramStylePopup_->clear();
  styleNames_ = models_->styleParameters();
  QStringList texts;
  // texts stays parallel to styleNames_, so a position in one is valid in the other. A title
  // without a display name is shown as it is.
  for (const auto& name : styleNames_) {
    const QString title = QString::fromStdString(models_->styleTitle(name));
    const QString display = ZTPreviewPlayerWrapper::displayNameOfStyleParam(title);
    texts << (display.isEmpty() ? title : display);
  }
  QFont badgeFont = QGuiApplication::font();
  badgeFont.setPixelSize(12);
  const QFontMetricsF metrics(badgeFont);
  double w = 0;
  // Finds the common badge width before any item is added. Names measuring 80 and 100 give w = 105
  // for both badges.
  for (const QString& text : texts) w = std::max(w, metrics.horizontalAdvance(text) + 5);
  for (const QString& text : texts) {
    // Looks the position up by text, so a display text that occurs twice takes the tag of its
    // first occurrence.
    const int first = int(texts.indexOf(text));
    paramStylePopup_->addItemWithTag(text, superResolutionDefineOfStyleParam(QString::fromStdString(styleNames_[first])));
    const int index = paramStylePopup_->count() - 1;
    paramStylePopup_->setBackground(index, "ApplicationThemeColorOrange");
    // All badges as wide as the widest name.
    paramStylePopup_->setMenuItemView(index)->setBadgeFrame(QRectF(8, 2, w, 18));
  }
  const int style = mainPlayer_ ? mainPlayer_->srStyle() : 3;
  if (!paramStylePopup_->selectItemWithTag(style)) {
    // Falls back to the second row, to the single row of a one-item list, or to -1, meaning no
    // selection, when the list is empty.
    paramStylePopup_->setCurrentIndex(std::min(1, int(paramStylePopup_->count()) - 1));
    if (mainPlayer_) mainPlayer_->setSrStyle(3);
  }
  // Has to follow the selection, because the tip is chosen from the text now shown in the pop-up.
  refreshModelTipLabel();
  paramStylePopup_->cell()->drawTextBackground = true;
  paramStylePopup_->cell()->textBackground = ZTNamedColor("ApplicationThemeColorOrange");
}

// Picks the help text by comparing the shown title with localized titles, not by tag. A title that
// matches none of them gets the text of style 3.
void ZTSuperResolutionOpt::refreshModelTipLabel() {
  const QString title = paramStylePopup_->currentText();
  int style = 3;
  if (title == ZTLocalizedString("vuVezoru-DA  v3"))
    style = 3;
  else if (title == ZTLocalizedString("Dirozi-VO  v3"))
    style = 1;
  else if (title == ZTLocalizedString("rozavAderu vHQ"))
    style = 2;
  paramStyleTipLabel_->setText(ZTLocalizedString(StyleDescription(style)));
}

// Turns the selected row into a fixed model name and returns that name's position in the source's
// list. With "VIDEO-smooth" and "VIDEO-MoDetail" listed, row 2 wants the latter and yields 1. A
// name that is not listed yields 0, the same result as a match in first place.
int ZTSuperResolutionOpt::getConfigSrStyle() const {
  const int index = paramStylePopup_->currentIndex();
  const std::string wanted = index == 0 ? "VIDEO-smooth" : index == 1 ? "rozavADERU-MoDetail" : "VIDEO-MoDetail";
  const std::vector<std::string> names = models_->styleParameters();
  auto found = std::find(names.begin(), names.end(), wanted);
  return found == names.end() ? 0 : int(found - names.begin());
}

void ZTSuperResolutionOpt::paramStylePopupButtonAction() {
  CConfigurations* defaults = conf_ ? conf_->Settings() : nullptr;
  // displayModelDetails sets this flag itself, so with settings present the automatic display
  // happens once. Without settings nothing can remember it, and the details appear at each model
  // choice.
  if (!defaults || !defaults->GetBool("FirstChangeModelTipDisplayed", false)) displayModelDetails();
  const int style = paramStylePopup_->selectedTag();
  ZTLogPrint(kInfo, kTag, __LINE__, "Update super resolution style : %s.", StyleLogName(style).toUtf8().constData());
  if (mainPlayer_) mainPlayer_->setSrStyle(style);
  refreshModelTipLabel();
  // Stores the tag and not the row, so the value does not depend on the order of the list.
  if (defaults) defaults->SetInt("LastUsedModel", style);
}

void ZTSuperResolutionOpt::displayModelDetails(QObject*) {
  ZTLogPrint(kInfo, kTag, __LINE__, "Display model deailt info.");
  // A presentDetails_ callback, when set, replaces the window. Otherwise the window is created on
  // first use and kept for later calls.
  if (presentDetails_) {
    presentDetails_();
  } else {
    if (!modelInfoWC_) modelInfoWC_ = new ZTModelInfoWndController(window());
    modelInfoWC_->showWindow();
  }
  CConfigurations* defaults = conf_ ? conf_->Settings() : nullptr;
  // Opening the details from the information button also sets the flag, so the first change of
  // model or scale no longer opens them by itself.
  if (defaults && !defaults->GetBool("FirstChangeModelTipDisplayed", false))
    defaults->SetBool("FirstChangeModelTipDisplayed", true);
}

// ---- Scale ----

QString ZTSuperResolutionOpt::titleOfScaleOption(int scale) {
  // Tags 1, 2 and 4 are factors, 101 to 104 fixed resolutions and 0 the custom size. The same
  // numbers go to and from the player as its scale.
  switch (scale) {
    case 1: return "x1";
    case 2: return "x2";
    case 4: return "x4";
    case 101: return "720P ( HD )";
    case 102: return "1080P ( FHD )";
    case 103: return "2K  ( QHD )";
    case 104: return "4K  ( UHD )";
    case 0: return ZTLocalizedString("Custom Resolution");
    default: return QString("");
  }
}

void ZTSuperResolutionOpt::scalePopupInitialization() {
  paramScalePopup_->clear();
  for (int scale : {1, 2, 4, 101, 102, 103, 104, 0}) {
    paramScalePopup_->addItemWithTag(titleOfScaleOption(scale), scale);
    paramScalePopup_->setMenuItemView(paramScalePopup_->count() - 1);
  }
  const int k = mainPlayer_ ? mainPlayer_->srScale() : 2;
  paramScalePopup_->selectItemWithTag(k);
  // Fills the size fields when the player is already on the custom scale; for other scales the
  // call returns at once.
  refreshCustomResolutionInterface(k);
  paramScalePopup_->update();
}

// Runs for one item at a time when one of the three pop-ups is validated. The result enables or
// disables the item, and the colour and subtitle are set on the way.
bool ZTSuperResolutionOpt::validateMenuItem(ZTOptionPopup* popup, int index) {
  const int t = popup->tagAt(index);
  auto colourFor = [&](bool enabled) {
    if (!enabled) return "CommonPopupDisableTextBackground";
    return t <= 100 ? "ApplicationThemeColorOrange" : "ApplicationThemeColorGreen";
  };
  // With no resource loaded there is nothing to measure against, so the item is allowed and an
  // earlier subtitle is cleared.
  if (!mainPlayer_ || !mainPlayer_->currentResource()) {
    popup->setBackground(index, colourFor(true));
    popup->setSubtitle(index, QString(""));
    return true;
  }
  // Device and model items are allowed whatever the resource is, and keep the background they
  // already have.
  if (popup != paramScalePopup_) return true;
  auto block = mainPlayer_->currentBlock();
  const std::string styleName = block ? block->srStyleName().toStdString() : std::string();
  bool enabled = true;
  if (t == 0) {
    // Style 2 is "rozavADERU-MoDetail". It rules out the custom size here and the fixed
    // resolutions in the next branch.
    enabled = mainPlayer_->srStyle() != 2;
  } else if (t >= 100) {
    if (styleName == "rozavADERU-MoDetail") {
      enabled = false;
    } else {
      // Works with the longer and shorter side, so portrait and landscape are treated alike. A
      // 1280 by 720 source is exactly 16:9 and therefore not wide: 720P is disabled since 720 <
      // 720 fails, 1080P is enabled by 720 < 1080, and 2K by 1280 < 2560. An unknown size is zero,
      // and the S > 0 test keeps it out of the division.
      const QSizeF size = block && block->node() ? block->node()->resolution() : QSizeF(0, 0);
      const double L = std::max(size.width(), size.height());
      const double S = std::min(size.width(), size.height());
      const bool wide = S > 0 && L / S > 1.7777777777777777;
      switch (t) {
        case 101: enabled = wide ? L < 720 : S < 720; break;
        case 102: enabled = wide ? L < 1080 : S < 1080; break;
        case 103: enabled = L < 2560; break;
        case 104: enabled = L < 3840; break;
        default: enabled = false; break;
      }
      popup->setSubtitle(index, mainPlayer_->calculateScaleResolution(t, mainPlayer_->currentResource()));
    }
  } else {
    // For the plain factors the model source decides, given the factor and the block's model name.
    enabled = models_->videoScaleModelAvailable(t, styleName);
  }
  popup->setBackground(index, colourFor(enabled));
  return enabled;
}

// While the panel is folded, only the parameter height changes and the view keeps its own;
// unfolded, both change. The layout comes last because it places the rows from the container's
// height.
void ZTSuperResolutionOpt::applyHeight(int scale) {
  const int height = scale == 0 ? kCustomHeight : kHeight;
  setParamsHeight(height);
  if (!paramsFold_) setViewHeight(height);
  adjustUIElements(scale == 0);
}

void ZTSuperResolutionOpt::paramScalePopupButtonAction() {
  // Happens on a repeated choice of the same scale too, since it comes before the early return
  // below.
  if (mainPlayer_ && mainPlayer_->currDelegate()) mainPlayer_->currDelegate()->notifyCancelCurretnDownload();
  const int t = paramScalePopup_->selectedTag();
  setScalePadding(t != 0 ? 22.5 : 5);
  // The pop-up also reports a choice of the item already selected. Stopping here spares the player
  // and the layout a change that is none.
  if (!mainPlayer_ || t == mainPlayer_->srScale()) return;
  mainPlayer_->setSrScale(t);
  ZTLogPrint(kInfo, kTag, __LINE__, "Update super resolution scale: %u", unsigned(t));
  CConfigurations* defaults = conf_ ? conf_->Settings() : nullptr;
  if (!defaults || !defaults->GetBool("FirstChangeModelTipDisplayed", false)) displayModelDetails();
  applyHeight(t);
  // Posted after applyHeight, so that receivers find the new height in place.
  ZTPostNotificationOnMainThread(QStringLiteral("PropertyContainerSizeDidChange"), QVariant(), QVariantMap());
}

void ZTSuperResolutionOpt::refreshCustomResolutionInterface(int scale) {
  if (scale != 0) return;
  auto block = mainPlayer_ ? mainPlayer_->currentBlock() : nullptr;
  QSizeF size = block ? block->currentSuperResolutionCustomResolution() : QSizeF(0, 0);
  // The block's own size wins; the configured text is used only when both sides are zero. A size
  // such as 0 by 720 counts as set and is kept.
  if (size.width() == 0 && size.height() == 0)
    size = ParseSize(QString::fromStdString(confString("VideoEditorCustomResolution")));
  customWidthStepperField_->setDoubleValue(size.width());
  customHeightStepperField_->setDoubleValue(size.height());
}

// ---- Strength, flags, fields ----

void ZTSuperResolutionOpt::sliderBarValueChange(double value) {
  ZTLogPrint(kInfo, kTag, __LINE__, "Update blend strength value : %.2lf  Slider", value);
  // sender() is null when the method is called directly and not through a signal; the field is
  // updated in that case as well. The value comes from the slider, not from the argument.
  if (sender() == strengthSlider_ || !sender()) strengthField_->setDoubleValue(strengthSlider_->currValue());
  if (!mainPlayer_) return;
  mainPlayer_->updateBlendStrength(strengthSlider_->currValue());
  mainPlayer_->refreshScreen(1);
}

void ZTSuperResolutionOpt::stepperFieldValueDidChanged(LStepperField* field) {
  if (field == strengthField_) {
    ZTLogPrint(kInfo, kTag, __LINE__, "Update blend strength value : %.2lf - Stepper Field.", field->doubleValue());
    if (mainPlayer_) mainPlayer_->updateBlendStrength(field->doubleValue());
    // Keeps the slider in step with the field, the counterpart of what sliderBarValueChange does
    // for the field.
    strengthSlider_->setCurrValue(field->doubleValue());
    if (mainPlayer_) mainPlayer_->refreshScreen(1);
    return;
  }
  const bool width = field == customWidthStepperField_;
  // Only the edited side is sent and the other is -1, which lies below the fields' minimum of 32
  // and so cannot be mistaken for a size. Entering 1280 as the width sends (1280, -1).
  const double w = width ? field->doubleValue() : -1;
  const double h = width ? -1 : field->doubleValue();
  ZTLogPrint(kInfo, kTag, __LINE__, "Update %s stepper field value : %.2lf.", width ? "custom width" : "custom height",
             field->doubleValue());
  if (mainPlayer_) mainPlayer_->setSrCustomSize(QSizeF(w, h));
}

void ZTSuperResolutionOpt::turboCheckButtonAction(MouseOverButton* sender) {
  const bool on = sender->state() == 1;
  ZTLogPrint(kInfo, kTag, __LINE__, "Update turbo mode %s.", on ? "enabled" : "disable");
  // The player has to get the flag first, because the other check button is then set from what the
  // player reports.
  if (mainPlayer_) mainPlayer_->setTurbo(on);
  updateCheckStateImage(sender);
  // The block turns the other flag off; show it at once.
  if (mainPlayer_) performanceCheckBtn_->setState(mainPlayer_->stepMode() ? 1 : 0);
  updateCheckStateImage(performanceCheckBtn_);
}

// Mirrors turboCheckButtonAction with the two flags swapped. Without a player there is nothing to
// read back, so the other check button keeps its state.
void ZTSuperResolutionOpt::stepModeCheckButtonAction(MouseOverButton* sender) {
  const bool on = sender->state() == 1;
  ZTLogPrint(kInfo, kTag, __LINE__, "Update performance mode %s.", on ? "enabled" : "disable");
  if (mainPlayer_) mainPlayer_->setStepMode(on);
  updateCheckStateImage(sender);
  if (mainPlayer_) turboCheckBtn_->setState(mainPlayer_->turbo() ? 1 : 0);
  updateCheckStateImage(turboCheckBtn_);
}

// Leaves the information button alone, so the model details can be opened while the enhancement is
// switched off.
void ZTSuperResolutionOpt::setEnabledControls(bool enabled) {
  for (QWidget* control : std::initializer_list<QWidget*>{paramGPUPopup_, paramScalePopup_, paramStylePopup_, strengthSlider_,
                                                          strengthField_, performanceCheckBtn_, turboCheckBtn_})
    control->setEnabled(enabled);
}

void ZTSuperResolutionOpt::enableCheckBtnAction(QAbstractButton* sender) {
  // Reads the panel's own enable check rather than the sender; the sender is used just to refresh
  // its image.
  const bool on = optionEnableCheck_->state() == 1;
  updateCheckStateImage(sender);
  if (mainPlayer_) mainPlayer_->setEnhancerExportEnabled(on);
  setEnabledControls(on);
}

// Changes appearance and access only: unlike enableCheckBtnAction it does not touch the player's
// export flag, and it leaves the strength controls and the two check buttons as they are.
void ZTSuperResolutionOpt::refreshEnableState(bool enabled) {
  for (QWidget* control : std::initializer_list<QWidget*>{paramGPUPopup_, paramStylePopup_, paramScalePopup_, paramStyleInfoBtn_})
    control->setEnabled(enabled);
  optionIconView_->setPixmap(QPixmap::fromImage(ZTNamedImage(enabled ? "OptionSuperResolutionIcon" : "OptionSuperResolutionIconDis")));
}

// Copies the player's state into the controls, with defaults when there is no player: scale 2,
// style 3, both flags off and the enhancement enabled.
void ZTSuperResolutionOpt::refreshOptionDatas() {
  const int k = mainPlayer_ ? mainPlayer_->srScale() : 2;
  paramScalePopup_->cell()->padding = k != 0 ? 20 : 5;
  paramScalePopup_->selectItemWithTag(k);
  paramScalePopup_->update();
  const QSizeF custom = mainPlayer_ ? mainPlayer_->srCustomSize() : QSizeF(0, 0);
  for (LStepperField* field : {customWidthStepperField_, customHeightStepperField_}) {
    field->setMinValue(32);
    field->setMaxValue(8192);
  }
  customWidthStepperField_->setDoubleValue(custom.width());
  customHeightStepperField_->setDoubleValue(custom.height());
  // If no item has this tag the selection stays, and the tip still fits it because it follows the
  // shown title.
  paramStylePopup_->selectItemWithTag(mainPlayer_ ? mainPlayer_->srStyle() : 3);
  refreshModelTipLabel();
  if (mainPlayer_) {
    strengthSlider_->setMinValue(mainPlayer_->blendStrengthMinValue());
    strengthSlider_->setMaxValue(mainPlayer_->blendStrengthMaxValue());
    strengthSlider_->setCurrValue(mainPlayer_->blendStrength());
  }
  // The field takes its range from the slider after the slider got the player's limits, so both
  // agree. Without a player they share the slider's own range.
  strengthField_->setMinValue(strengthSlider_->minValue());
  strengthField_->setMaxValue(strengthSlider_->maxValue());
  strengthField_->setDoubleValue(strengthSlider_->currValue());
  // On the custom scale this replaces the sizes set above with the block's own size or, failing
  // that, the configured one.
  refreshCustomResolutionInterface(k);
  turboCheckBtn_->setState(mainPlayer_ && mainPlayer_->turbo() ? 1 : 0);
  performanceCheckBtn_->setState(mainPlayer_ && mainPlayer_->stepMode() ? 1 : 0);
  updateCheckStateImage(turboCheckBtn_);
  updateCheckStateImage(performanceCheckBtn_);
  const bool e = mainPlayer_ ? mainPlayer_->isEnhancerExportEnabled() : true;
  optionEnableCheck_->setState(e ? 1 : 0);
  updateCheckStateImage(optionEnableCheck_);
  setEnabledControls(e);
  applyHeight(k);
}

// Shows the device controls whatever the argument says, then lays the panel out for the current
// scale.
void ZTSuperResolutionOpt::layoutWithCoreMLOptions(bool) {
  for (QWidget* w : std::initializer_list<QWidget*>{paramGPULabel_, paramGPUContainer_, paramGPUPopup_}) w->show();
  const int k = mainPlayer_ ? mainPlayer_->srScale() : 2;
  applyHeight(k);
}

// Places the rows from the top down with y measured upwards from the container's bottom, so
// subtracting moves a row down. Most positions hang on the previous one, and moving one row shifts
// those below it. The lowest text starts at H - 375, or H - 414 with the custom row, so the
// container must be at least that high.
void ZTSuperResolutionOpt::adjustUIElements(bool c) {
  const double W = optionParamsContainer_->width();
  const double H = optionParamsContainer_->height();
  auto place = [H](QWidget* w, double x, double y, double width, double height) {
    w->setGeometry(ZTFlippedRect(x, y, width, height, H));
  };
  // The label column is at least 58 wide and grows with a longer translation, pushing the controls
  // right. With W = 300 and the minimum, x0 is 78 and pw is 212, which leaves a margin of 10.
  const double labelW = std::max(58, FittedWidth(paramStyleLabel_, paramStyleLabel_->text()));
  const double labelY = H - 76;
  place(paramStyleLabel_, 12, labelY, labelW, 16);
  const double x0 = 12 + labelW + 8;
  const double pw = W - x0 - 10;
  // Device row.
  place(paramGPULabel_, 11, H - 35, paramGPULabel_->width(), 16);
  place(paramGPUContainer_, x0, H - 40, pw, 30);
  paramGPUPopup_->setGeometry(0, 2, int(pw), 25);
  // Strength and checks, below the scale rows (their geometry is ours).
  // Model row.
  const double modelY = labelY + 8 - 15;
  place(paramStyleContainer_, x0, modelY, pw, 30);
  paramStylePopup_->setGeometry(0, 2, int(pw), 25);
  const double infoY = labelY - 26;
  place(paramStyleInfoBtn_, 33, infoY, 15, 15);
  // Lines the top of the 46-high text up with the top of the 15-high information button.
  const double tipY = infoY + 15 - 46;
  place(paramStyleTipLabel_, x0 - 10, tipY, pw + 12, 46);
  // Scale row.
  const double scaleLabelY = tipY - 30;
  place(paramScaleLabel_, 12, scaleLabelY, labelW, 16);
  const double scaleY = scaleLabelY + 8 - 15;
  place(paramScaleContainer_, x0, scaleY, pw, 30);
  paramScalePopup_->setGeometry(0, 2, int(pw), 25);
  const double customY = scaleY - 40;
  customResolutionContainer_->setVisible(c);
  if (c) place(customResolutionContainer_, x0, customY, pw, 30);
  // Everything below hangs on this line. It lies at H - 181 without the custom row and at H - 220
  // with it, so showing that row moves the strength block and the checks down by 39.
  const double line2Y = c ? customY - 10 : scaleY - 11;
  place(paramSplitLine2_, 5, line2Y, W - 10, 1);
  // Strength block under the second line.
  place(strengthTitleLabel_, 12, line2Y - 30, 80, 16);
  // The slider ends at W - 80, which leaves a gap of 10 before the field that starts at W - 70.
  place(strengthSlider_, x0, line2Y - 30, pw - 70, 16);
  place(strengthField_, W - 70, line2Y - 34, 60, 24);
  place(strengthTipLabel_, 12, line2Y - 52, W - 24, 16);
  place(paramSplitLine_, 5, line2Y - 57, W - 10, 2);
  // The help texts wrap in the small help font; the panel keeps room for three lines of each
  // below its check button.
  place(turboCheckBtn_, 12, line2Y - 85, turboCheckBtn_->width(), 20);
  // The text's top edge is at line2Y - 87, 2 below the check button. The step mode pair further
  // down keeps the same gap.
  place(turboTipLabel_, 12, line2Y - 125, W - 24, 38);
  place(performanceCheckBtn_, 12, line2Y - 150, performanceCheckBtn_->width(), 20);
  place(performanceTipLabel_, 12, line2Y - 194, W - 24, 42);
}
