/*
 * Gives plain getters and setters over one Block: its streams, super-resolution, frame
 * interpolation, crop, audio denoise, colour and HDR. Most methods fetch the effect they need
 * through effect<T>() on each call; when the block or effect is absent, getters return a fallback
 * and setters leave the block alone. Super-resolution works differently: its style, scale, turbo
 * and step are copied into members, changed there and sent back to the effect together, so the
 * copies must be read from the block before a change is made. The change tests compare the effects
 * with their defaults, and checkResourceEffectIfIsChanged passes the result to node_. The setters
 * do not run that test themselves.
 */
#include "others/ZEBlockWrapper.h"

#include <cmath>
#include <string>
#include <vector>

#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/VideoAttribute.h"
#include "Audio/AudioBasics/AudioMultitrackPropertyEffect.h"
#include "Audio/Denoiser/AudioDenoiseEffect.h"
#include "Base/BVException.h"
#include "Decoder/AudioStream.h"
#include "Decoder/HostImage.h"
#include "Decoder/Resource.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/GLController/ISimpleCropper.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GlobalOpenGL.h"
#include "Utilities/ZTAssets.h"
#include "Utilities/ZTImageUtilities.h"
#include "VideoBlockBaseEffect/effects/Blender/IBlender.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/IColorEditor.h"
#include "VideoBlockBaseEffect/effects/VideoSettings/IVideoSettings.h"
#include "common/ImageAIEffects/FrameInterpolation/IVideoFrameInterpolation.h"
#include "common/ImageAIEffects/InverseTM/IInverseTM.h"
#include "common/ImageAIEffects/SuperResolution/IVideoEnhancerSREffect.h"
#include "custom-ui/ZTTimeText.h"
#include "others/CocoaHostImage.h"
#include "others/ZTResourceNode.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "plugin_base/Rect2DInfo.h"
#include "plugin_base/SimpleDynamicSetting.h"

namespace {

// The time passed wherever a setting is read or written here.
const TimeKey kZero(0.0);
// New blocks are given this style and superResolutionValueChanged compares against it, so both
// sides have to use the same constant.
const char kDefaultStyle[] = "VIDEO-MoDetail";

// The names looked up once, when the program loads.
const QString& FreeRatioName() {
  // Filled on the first call and then kept, so a later change of language does not reach it.
  static const QString name = ZTLocalizedString("Free");
  return name;
}
const QString& OriginalRatioName() {
  static const QString name = ZTLocalizedString("Original");
  return name;
}

// Accepts a null setting, so callers can pass on an effect's setting pointer without testing it
// first.
template <typename T>
T ValueAtZero(const std::shared_ptr<EffectSetting<T>>& setting, T fallback) {
  return setting ? setting->GetValue(kZero) : fallback;
}

// Writes nothing when the setting is null. T is deduced from both arguments and they have to
// agree; calls that name T, such as SetAtZero<float>, let the arguments convert instead.
template <typename T>
void SetAtZero(const std::shared_ptr<EffectSetting<T>>& setting, const T& value) {
  if (setting) setting->SetValue(kZero, value);
}

// A missing setting counts as unchanged, so a block that lacks a feature is not reported as
// modified for it.
template <typename T>
bool DiffersFromDefault(const std::shared_ptr<EffectSetting<T>>& setting) {
  if (!setting) return false;
  // Written as !(==) so that a NaN counts as a change; ValueKey compares with its tolerance.
  return !(setting->GetValue(kZero) == setting->GetDefaultValue());
}


// Returns the text with its own leading comma so that it can be appended directly: "eng" gives ",
// eng", while an empty code or "und" (undetermined) adds nothing.
QString LanguagePart(const std::string& language) {
  if (language.empty() || language == "und") return QString();
  return ", " + QString::fromStdString(language);
}

// Compares pointers, not contents: the stream must be the very object held in the list. A null
// stream is reported as kZTNotFound.
int PositionOf(const std::vector<std::shared_ptr<Stream>>& streams, const std::shared_ptr<Stream>& stream) {
  if (!stream) return kZTNotFound;
  for (size_t i = 0; i < streams.size(); ++i) {
    if (streams[i] == stream) return static_cast<int>(i);
  }
  return kZTNotFound;
}

// Maps each adjustment to its setting in the editor. A value outside the enumeration gives null,
// which the callers treat like a missing setting. A new adjustment needs a case here, or it will
// read as 0 and ignore writes.
std::shared_ptr<EffectSetting<ValueKey>> ColorSetting(IColorEditor& editor, ZEBlockWrapper::ColorAdjustment which) {
  switch (which) {
    case ZEBlockWrapper::kTemperature: return editor.GetTemperatureSetting();
    case ZEBlockWrapper::kTint: return editor.GetTintSetting();
    case ZEBlockWrapper::kExposure: return editor.GetExposureSetting();
    case ZEBlockWrapper::kContrast: return editor.GetContrastSetting();
    case ZEBlockWrapper::kSaturation: return editor.GetSaturationSetting();
    case ZEBlockWrapper::kHighlights: return editor.GetHighlightsSetting();
    case ZEBlockWrapper::kShadows: return editor.GetShadowsSetting();
    case ZEBlockWrapper::kWhites: return editor.GetWhitesSetting();
    case ZEBlockWrapper::kBlacks: return editor.GetBlacksSetting();
  }
  return nullptr;
}

// A null QImage stands for each failure: no host image, one that is not ready, or one that yields
// no pixels.
QImage ImageOfHostImage(const std::shared_ptr<HostImage>& host) {
  if (!host || !host->IsReady()) return QImage();
  HostImageInfo info;
  void* pixels = host->Request(&info, nullptr, nullptr);
  return pixels ? CocoaHostImage::ImageFromPixels(pixels, info) : QImage();
}

}  // namespace

// Picks the first standard rate that is at least twice the source rate, and 120 when none is. 24
// doubles to 48 and gives 50; 25 gives exactly 50; 29.97 doubles to 59.94 and gives 60; 50 doubles
// to 100 and gives 120. Sources above 60 also get 120, which is then less than double.
double ZTDefaultInterpolationTarget(double frameRate) {
  const double doubled = 2.0 * frameRate;
  for (double step : {25.0, 30.0, 50.0, 60.0, 90.0}) {
    if (doubled <= step) return step;
  }
  return 120.0;
}

// Sets the starting values of the two effects independently, so a block with only one of them
// still gets that one set.
void ZTApplyNewBlockDefaults(const std::shared_ptr<Block>& block, QSizeF resolution, double frameRate,
                             bool fasterInterpolation) {
  if (!block) return;
  if (auto sr = block->GetEffect<IVideoEnhancerSREffect>()) {
    // One side above 3840 is enough for factor 1: 3840 × 2160 gets 2, 4096 × 2160 gets 1.
    // superResolutionValueChanged repeats this limit, and the two must agree or a new block would
    // count as modified.
    const int factor = resolution.width() > 3840 || resolution.height() > 3840 ? 1 : 2;
    sr->SetSRParams(kDefaultStyle, SRSScale(factor, ""), false, false);
  }
  if (auto fi = block->GetEffect<IVideoFrameInterpolation>()) {
    fi->SetEnabled(false);
    fi->SetSlowMotion(false);
    // The cast loses nothing, since the function returns whole numbers only.
    // interpolationValueChanged expects this same target.
    fi->SetTargetFps(Rational(static_cast<int>(ZTDefaultInterpolationTarget(frameRate)), 1));
    fi->SetSkipTransitions(false);
    fi->SetSSIMThreshold(0.6f);
    fi->SetUseFP16(fasterInterpolation);
  }
}

// Both reads go through block_, which the initializer has already set. With a null block they
// return early and leave the members as they were.
ZEBlockWrapper::ZEBlockWrapper(std::shared_ptr<Block> block) : block_(std::move(block)) {
  readSuperResolutionParams(false);
  getStreamInfos();
}

// Joins "no block" and "no such effect" into one null result, so callers need a single test.
template <typename T>
std::shared_ptr<T> ZEBlockWrapper::effect() const {
  return block_ ? block_->GetEffect<T>() : nullptr;
}

// The order matters: the new block is stored first, then its super-resolution values replace the
// member copies, and last the modified mark is worked out from the new block.
void ZEBlockWrapper::replaceBlockPointer(std::shared_ptr<Block> block) {
  block_ = std::move(block);
  readSuperResolutionParams(false);
  checkResourceEffectIfIsChanged();
}

std::shared_ptr<IBlockAttribute> ZEBlockWrapper::blockAttribute() const {
  return block_ ? block_->GetBlockAttribute() : nullptr;
}

std::shared_ptr<IVideoFrameInterpolation> ZEBlockWrapper::interpolationAttribute() const {
  return effect<IVideoFrameInterpolation>();
}

QString ZEBlockWrapper::description() const {
  return QString::asprintf("%p[%p]", static_cast<const void*>(this), static_cast<const void*>(block_.get()));
}

QSizeF ZEBlockWrapper::croppedSize() const { return pictureSize(&Block::CroppedSize); }

QSizeF ZEBlockWrapper::cropFrameSize() const { return pictureSize(&Block::CropFrameSize); }

// Shared by croppedSize and cropFrameSize, which differ only in the Block method they pass in.
// Without a selected video stream, or when the block throws a BVException, the answer is 0 × 0, so
// callers must be ready for an empty size.
QSizeF ZEBlockWrapper::pictureSize(PairF (Block::*size)() const) const {
  if (!block_ || !block_->GetVideoAttribute() || !block_->GetVideoAttribute()->GetStream()) return QSizeF(0, 0);
  try {
    PairF picture = (*block_.*size)();
    return QSizeF(picture.x.Value(), picture.y.Value());
  } catch (const BVException&) {
    return QSizeF(0, 0);
  }
}

QSizeF ZEBlockWrapper::outputSize() const {
  if (!block_) return QSizeF(0, 0);
  // Only a block that has a video attribute but no selected stream stops here; a block with no
  // video attribute at all is still asked for its size.
  if (block_->GetVideoAttribute() && !block_->GetVideoAttribute()->GetStream()) return QSizeF(0, 0);
  PairF size = block_->EnhancedOutputSize();
  return QSizeF(size.x.Value(), size.y.Value());
}

QImage ZEBlockWrapper::editedThumbnail() const {
  if (!block_) return QImage();
  GlobalOpenGL* registry = GlobalOpenGL::Instance();
  // Without a registry the device is null and the thumbnail is requested all the same.
  GLDevice* device = registry ? registry->CreateDevice("Crop screenshot", true) : nullptr;
  std::shared_ptr<HostImage> host = block_->EditedThumbnail(device, PairF(-1.0, -1.0));
  // The QImage is made before the device is given back below.
  QImage image = ImageOfHostImage(host);
  if (device) device->Recycle();
  return image;
}

bool ZEBlockWrapper::hasCache(uint64_t milliseconds) const {
  if (!block_ || !block_->GetResource() || !block_->GetVideoAttribute()) return false;
  try {
    // The time is passed in milliseconds.
    return block_->HasCache(TimeKey(static_cast<double>(milliseconds)));
  } catch (const std::exception&) {
    return false;  // no cache to ask: nothing is cached
  }
}

// ---- Streams ---------------------------------------------------------------------------------

void ZEBlockWrapper::getStreamInfos() {
  // Returning here leaves the cached lists unset, so the next call to videoStreamInfos or
  // audioStreamInfos tries again.
  if (!block_ || !block_->GetBlockAttribute()) return;
  if (auto video = block_->GetVideoAttribute()) {
    QStringList list;
    int n = 0;
    for (const auto& stream : video->GetStreams()) {
      ++n;
      // A stream that is not a VideoStream still gets a row, with its size left blank, so that row
      // positions match the indexes selectVideoStreamAtIndex takes.
      auto videoStream = std::dynamic_pointer_cast<VideoStream>(stream);
      const QString size = videoStream ? ZTResolutionText(videoStream->Width(), videoStream->Height()) : QString();
      // The first arg fills %1, and the three-string form then fills %2 to %4 in one pass, so a
      // percent sign inside an inserted text is not taken for a placeholder. There is no separator
      // before %4 because LanguagePart supplies it.
      list << QString("%1 : %2, %3%4")
                  .arg(n)
                  .arg(size, ZTFormatMilliseconds(std::llround(stream->Duration().Value())),
                       LanguagePart(stream->Language()));
    }
    videoStreams_ = list;
  }
  if (auto audio = block_->GetAudioAttribute()) {
    QStringList list;
    int n = 0;
    for (const auto& stream : audio->GetStreams()) {
      ++n;
      auto audioStream = std::dynamic_pointer_cast<AudioStream>(stream);
      if (!audioStream) continue;
      // Rounded to whole kilobits: 127999 shows as 128 kbps. A bit rate below 500 rounds to 0, and
      // the rate is then left out of the row.
      const long long kbps = std::llround(audioStream->BitRate() / 1000.0);
      const QString rate = kbps != 0 ? QString("%1 kbps, ").arg(kbps) : QString();
      list << QString("%1 : %2%3%4")
                  .arg(n)
                  .arg(rate, ZTFormatMilliseconds(std::llround(stream->Duration().Value())),
                       LanguagePart(stream->Language()));
    }
    audioStreams_ = list;
  }
}

QStringList ZEBlockWrapper::videoStreamInfos() {
  // Reads the streams only if no list has been stored yet. If there is still none afterwards, the
  // caller gets an empty list.
  if (!videoStreams_) getStreamInfos();
  return videoStreams_.value_or(QStringList());
}

QStringList ZEBlockWrapper::audioStreamInfos() {
  if (!audioStreams_) getStreamInfos();
  return audioStreams_.value_or(QStringList());
}

// The result is a position in GetStreams(), the same numbering that selectVideoStreamAtIndex
// accepts, or kZTNotFound when there is no block attribute, no video or no selected stream.
int ZEBlockWrapper::currentVideoStream() const {
  auto video = block_ && block_->GetBlockAttribute() ? block_->GetVideoAttribute() : nullptr;
  return video ? PositionOf(video->GetStreams(), video->GetStream()) : kZTNotFound;
}

int ZEBlockWrapper::currentAudioStream() const {
  auto audio = block_ && block_->GetBlockAttribute() ? block_->GetAudioAttribute() : nullptr;
  return audio ? PositionOf(audio->GetStreams(), audio->GetStream()) : kZTNotFound;
}

void ZEBlockWrapper::selectVideoStreamAtIndex(int index) {
  auto video = block_ ? block_->GetVideoAttribute() : nullptr;
  if (!video) return;
  auto streams = video->GetStreams();
  // An index outside the list is ignored and the present selection stays.
  if (index >= 0 && static_cast<size_t>(index) < streams.size()) video->SetStream(streams[index]);
}

void ZEBlockWrapper::selectAudioStreamAtIndex(int index) {
  auto audio = block_ ? block_->GetAudioAttribute() : nullptr;
  if (!audio) return;
  auto streams = audio->GetStreams();
  if (index >= 0 && static_cast<size_t>(index) < streams.size()) audio->SetStream(streams[index]);
}

// Takes the resource's own choice of audio stream and looks it up among the block's streams. If
// the resource has none, or it is not in the list, the selection does not change.
void ZEBlockWrapper::selectBestAudioStream() {
  auto audio = block_ ? block_->GetAudioAttribute() : nullptr;
  if (!audio || !block_->GetResource()) return;
  const int position = PositionOf(audio->GetStreams(), block_->GetResource()->GetAudioStream());
  if (position != kZTNotFound) selectAudioStreamAtIndex(position);
}

// Selects no stream at all, by setting null.
void ZEBlockWrapper::selectEmptyAudioStream() {
  auto audio = block_ ? block_->GetAudioAttribute() : nullptr;
  if (audio) audio->SetStream(nullptr);
}

// Translates stream numbers into list positions: if the stream at position 1 has Index() 2 and the
// effect uses {2}, the result is {1}. No value means that the block has no multitrack effect; an
// empty set means that the effect is there but none of the listed streams is in use.
std::optional<std::set<int>> ZEBlockWrapper::getUsedIndexes() const {
  auto tracks = effect<AudioMultitrackPropertyEffect>();
  if (!tracks) return std::nullopt;
  std::set<int> positions;
  if (auto audio = block_->GetAudioAttribute()) {
    const std::vector<int32_t> used = tracks->GetUsedIndexes();
    auto streams = audio->GetStreams();
    for (size_t i = 0; i < streams.size(); ++i) {
      if (std::find(used.begin(), used.end(), streams[i]->Index()) != used.end()) positions.insert(static_cast<int>(i));
    }
  }
  return positions;
}

// The reverse of getUsedIndexes: list positions become the streams' own Index() numbers. Positions
// beyond the list match no stream and are dropped.
void ZEBlockWrapper::setUsedIndexes(const std::set<int>& positions) {
  if (!block_) return;
  std::vector<int32_t> numbers;
  auto audio = block_->GetAudioAttribute();
  if (audio) {
    auto streams = audio->GetStreams();
    for (size_t i = 0; i < streams.size(); ++i) {
      if (positions.count(static_cast<int>(i))) numbers.push_back(streams[i]->Index());
    }
  }
  if (auto tracks = effect<AudioMultitrackPropertyEffect>()) tracks->SetUsedIndexes(numbers);
  // Using no track also clears the selected stream. Passing a non-empty set later does not select
  // one again here; that is the job of the select methods.
  if (numbers.empty()) selectEmptyAudioStream();
}

bool ZEBlockWrapper::isUsedDefaultIndexes() const {
  auto tracks = effect<AudioMultitrackPropertyEffect>();
  // A block without the multitrack effect counts as using the default.
  return tracks ? tracks->IsUseDefault() : true;
}

// ---- Change tests ----------------------------------------------------------------------------

void ZEBlockWrapper::checkResourceEffectIfIsChanged() {
  // The tests run in this order and stop at the first change found. With no block the node is
  // marked as unmodified.
  const bool modified = block_ && (superResolutionValueChanged() || interpolationValueChanged() ||
                                   cropEditValueChanged() || colorEditChanged() || audioDenoiseValueChanged());
  if (node_) node_->setModified(modified);
}

bool ZEBlockWrapper::superResolutionValueChanged() const {
  auto sr = effect<IVideoEnhancerSREffect>();
  if (!sr) return false;
  std::string style;
  SRSScale scale;
  bool turbo = false;
  bool step = false;
  sr->GetSRParams(style, scale, turbo, step);
  // Custom sizes and predefined resolutions always count as a change. They must be sorted out
  // here, because the comparison below makes sense only for a plain factor.
  if (style != kDefaultStyle || turbo || step || !scale.IsScaleFactor()) return true;
  auto best = block_->GetResource() ? block_->GetResource()->GetVideoStream() : nullptr;
  // With no video stream to measure, the default factor is 2.
  const int defaultFactor = best && (best->Width() > 3840 || best->Height() > 3840) ? 1 : 2;
  return scale.ScaleFactor() != defaultFactor;
}

// Despite its name this gives the chosen standard rate, not the exact double: a 24 fps source
// yields 50, not 48. Without a video stream it is 0.
double ZEBlockWrapper::doubleFrameRate() const {
  auto best = block_ && block_->GetResource() ? block_->GetResource()->GetVideoStream() : nullptr;
  if (!best) return 0.0;
  // The ladder new blocks are given, so that an untouched file never counts as modified.
  return ZTDefaultInterpolationTarget(best->Framerate().ToValueKey().Value());
}

bool ZEBlockWrapper::interpolationValueChanged() const {
  auto fi = effect<IVideoFrameInterpolation>();
  if (!fi) return false;
  // Either switch is a change in itself; only when both are off does the target rate decide.
  if (fi->IsEnabled() || fi->IsSlowMotion()) return true;
  return fi->GetTargetFps().ToValueKey() != ValueKey(doubleFrameRate());
}

// Any ratio other than free counts, as do rotation and flips that differ from their defaults. Last
// comes the rectangle, where only the size is compared: 1.0 × 1.0 is uncropped, while 0.5 × 1.0 is
// an edit.
bool ZEBlockWrapper::cropEditValueChanged() const {
  auto crop = effect<ISimpleCropper>();
  if (!crop) return false;
  if (crop->GetRatio() != 0) return true;
  if (DiffersFromDefault(crop->GetRotationSetting()) || DiffersFromDefault(crop->GetHFlipSetting()) ||
      DiffersFromDefault(crop->GetVFlipSetting())) {
    return true;
  }
  auto rect = crop->GetRectSetting();
  if (!rect) return false;
  const PairF size = rect->GetValue(kZero).Size();
  return size.x != ValueKey(1.0) || size.y != ValueKey(1.0);
}

bool ZEBlockWrapper::colorEditChanged() const {
  // Relies on the adjustments being numbered from 0 without gaps up to kColorAdjustmentCount.
  for (int i = 0; i < kColorAdjustmentCount; ++i) {
    if (!colorIsDefaultValue(static_cast<ColorAdjustment>(i))) return true;
  }
  return false;
}

bool ZEBlockWrapper::audioDenoiseValueChanged() const {
  auto denoise = effect<AudioDenoiseEffect>();
  if (!denoise) return false;
  // Denoising that is switched on is a change whatever its other values are. When it is off,
  // altered values still count.
  if (ValueAtZero(denoise->GetEnableSetting(), false)) return true;
  return DiffersFromDefault<float>(denoise->GetLimitSetting()) || DiffersFromDefault<int>(denoise->GetTypeSetting()) ||
         DiffersFromDefault<float>(denoise->GetBetaSetting());
}

// Covers only what resetCropRotateFlip undoes, so after that reset it should read false while the
// crop rectangle may still be edited.
bool ZEBlockWrapper::cropRotateFlipValueChanged() const {
  auto crop = effect<ISimpleCropper>();
  if (!crop) return false;
  bool horizontal = false;
  bool vertical = false;
  crop->GetFlip(horizontal, vertical);
  return horizontal || vertical || crop->GetRotation() != 0;
}

// Covers what resetCropRatioValue undoes, the ratio and the rectangle, and ignores rotation and
// flips.
bool ZEBlockWrapper::cropRationValueChanged() const {
  auto crop = effect<ISimpleCropper>();
  if (!crop) return false;
  if (crop->GetRatio() != 0) return true;
  auto rect = crop->GetRectSetting();
  if (!rect) return false;
  const PairF size = rect->GetValue(kZero).Size();
  return size.x != ValueKey(1.0) || size.y != ValueKey(1.0);
}

// ---- Super-resolution ------------------------------------------------------------------------

QString ZEBlockWrapper::srStyleName(int code) {
  // Code 3 and unknown codes give the default style. styleFromName is the inverse, so a new style
  // has to be added to both.
  switch (code) {
    case 1: return "VIDEO-smooth";
    case 2: return "rozavADERU-MoDetail";
    default: return kDefaultStyle;
  }
}

QString ZEBlockWrapper::srStyleName() const { return srStyleName(srStyle_); }

// A name it does not know becomes 3, which srStyleName turns into the default style.
int ZEBlockWrapper::styleFromName(const QString& name) {
  if (name == "VIDEO-smooth") return 1;
  if (name == "rozavADERU-MoDetail") return 2;
  return 3;
}

// Copies the effect's values into the members. srScale_ packs three kinds of scale into one
// number: 0 is a custom size, 1 to 100 a plain factor, and 101 to 104 a predefined resolution.
// scaleForCpp unpacks it and must keep to the same ranges.
void ZEBlockWrapper::readSuperResolutionParams(bool useCroppedSize) {
  auto sr = effect<IVideoEnhancerSREffect>();
  if (!sr) return;
  std::string style;
  SRSScale scale;
  bool turbo = false;
  bool step = false;
  sr->GetSRParams(style, scale, turbo, step);
  srStyle_ = styleFromName(QString::fromStdString(style));
  if (scale.IsCustomSize()) {
    srScale_ = 0;
    // With useCroppedSize the current cropped size takes the place of the stored custom size. Only
    // the member changes; the effect sees it when the parameters are next sent.
    srCustomSize_ = useCroppedSize ? croppedSize() : QSizeF(scale.CustomSize().x.Value(), scale.CustomSize().y.Value());
    // A side left to the aspect ratio (-1) is the one the effect worked out, as when it was set.
    if (!useCroppedSize && (srCustomSize_.width() <= 0 || srCustomSize_.height() <= 0)) srCustomSize_ = outputSize();
  } else if (scale.IsPredefinedRes()) {
    // Resolution code 3 is stored as 103, which keeps it apart from factor 3.
    srScale_ = 100 + scale.PredefinedRes();
  } else {
    srScale_ = scale.ScaleFactor();
  }
  srTurbo_ = turbo;
  srStep_ = step;
  // The restore-colour amount too: a block made from a task's or another file's settings shows it.
  ValueKey opacity;
  ValueKey colour;
  sr->GetBlendParams(opacity, colour);
  srRestoreColor_ = colour.Value();
}

void ZEBlockWrapper::refreshPrivateParams(bool useCroppedSize) { readSuperResolutionParams(useCroppedSize); }

void ZEBlockWrapper::updateSuperResolutionStyle(int code) {
  srStyle_ = code;
  // Style 2 forces factor 2 over whatever scale was set before. This has to happen before the
  // parameters are sent on the next line.
  if (code == 2) srScale_ = 2;
  superResolutionPrivateInit();
}

void ZEBlockWrapper::updateSuperResolutionScale(int code) {
  srScale_ = code;
  superResolutionPrivateInit();
}

// Turns srScale_ back into the effect's scale: 102 becomes resolution code 2, 2 becomes factor 2,
// and 0 becomes the custom size. Negative numbers and those above 104 give a default-constructed
// scale.
SRSScale ZEBlockWrapper::scaleForCpp() {
  const std::string style = srStyleName().toStdString();
  if (srScale_ >= 101 && srScale_ <= 104) return SRSScale(static_cast<SRSResolutionCode>(srScale_ - 100), style);
  if (srScale_ >= 1 && srScale_ <= 100) return SRSScale(srScale_, style);
  if (srScale_ == 0) {
    // When no custom size has been set, the node's resolution is used and remembered in
    // srCustomSize_.
    if (srCustomSize_.width() == 0 && srCustomSize_.height() == 0 && node_) srCustomSize_ = node_->resolution();
    return SRSScale(PairF(srCustomSize_.width(), srCustomSize_.height()), "");
  }
  return SRSScale();
}

// SetSRParams takes all the values at once, so changing one means sending the others again from
// the members. A stale member would overwrite the effect's value.
void ZEBlockWrapper::superResolutionPrivateInit() {
  auto sr = effect<IVideoEnhancerSREffect>();
  if (!sr) return;
  sr->SetSRParams(srStyleName().toStdString(), scaleForCpp(), srTurbo_, srStep_);
}

void ZEBlockWrapper::updateSuperResolutionCustomResolution(QSizeF size) {
  srCustomSize_ = size;
  auto sr = effect<IVideoEnhancerSREffect>();
  if (!sr) return;
  sr->SetSRParams(srStyleName().toStdString(), SRSScale(PairF(size.width(), size.height()), ""), srTurbo_, srStep_);
  // Read back only after the effect has the new size. A side passed as -1, as in 1920 × -1, is
  // thereby replaced with the one that was worked out.
  srCustomSize_ = outputSize();
}

void ZEBlockWrapper::updateSuperResolutionTurbo(bool turbo) {
  srTurbo_ = turbo;
  superResolutionPrivateInit();
}

void ZEBlockWrapper::updateSuperResolutionStep(bool step) {
  srStep_ = step;
  superResolutionPrivateInit();
}

// The limits come from the blender's opacity setting, while blendOpacity and updateBlendOpacity go
// through the super-resolution effect. Without a blender the range is 0 to 1.
double ZEBlockWrapper::blendOpacityMinValue() const {
  auto blender = effect<IBlender>();
  auto setting = blender ? blender->GetOpacitySetting() : nullptr;
  return setting && setting->MinValue() ? setting->MinValue()->ToFloat() : 0.0;
}

double ZEBlockWrapper::blendOpacityMaxValue() const {
  auto blender = effect<IBlender>();
  auto setting = blender ? blender->GetOpacitySetting() : nullptr;
  return setting && setting->MaxValue() ? setting->MaxValue()->ToFloat() : 1.0;
}

double ZEBlockWrapper::blendOpacity() const {
  auto sr = effect<IVideoEnhancerSREffect>();
  if (!sr) return 0.0;
  ValueKey opacity;
  ValueKey colour;
  // The effect hands out both blend values together; the colour amount is not needed here.
  sr->GetBlendParams(opacity, colour);
  return opacity.Value();
}

// Both amounts are written together, so a caller that changes one must pass the present value of
// the other. Without the effect, srRestoreColor_ is not changed either.
void ZEBlockWrapper::updateBlendOpacity(double opacity, double restoreColor) {
  auto sr = effect<IVideoEnhancerSREffect>();
  if (!sr) return;
  srRestoreColor_ = restoreColor;
  sr->SetBlendParams(ValueKey(opacity), ValueKey(restoreColor));
}

void ZEBlockWrapper::updateEnhancerEnabled(bool enabled) {
  // Enabling belongs to the Effect base, hence the cast. Casting a null pointer gives null, so
  // this one test also covers a missing effect.
  if (auto sr = std::dynamic_pointer_cast<Effect>(effect<IVideoEnhancerSREffect>())) sr->SetEnabled(enabled, kZero);
}

bool ZEBlockWrapper::enhancerEnabled() const {
  auto sr = std::dynamic_pointer_cast<Effect>(effect<IVideoEnhancerSREffect>());
  // A missing effect reads as enabled, unlike the other enable getters here, which return false.
  return sr ? sr->IsEnabled(kZero) : true;
}

// ---- Frame interpolation ---------------------------------------------------------------------

void ZEBlockWrapper::updateInterpolationEnable(bool enabled) {
  if (auto fi = effect<IVideoFrameInterpolation>()) {
    fi->SetEnabled(enabled);
    // Skipping transitions follows the main switch both ways, so a separate choice through
    // updateInterpolationSkipTransition must be made after this call.
    fi->SetSkipTransitions(enabled);
  }
}

bool ZEBlockWrapper::currentInterpolationEnabled() const {
  auto fi = effect<IVideoFrameInterpolation>();
  return fi && fi->IsEnabled();
}

void ZEBlockWrapper::updateInterpolationSkipTransition(bool skip) {
  if (auto fi = effect<IVideoFrameInterpolation>()) fi->SetSkipTransitions(skip);
}

bool ZEBlockWrapper::currentInterpolationSkipTransition() const {
  auto fi = effect<IVideoFrameInterpolation>();
  return fi && fi->IsSkipTransitions();
}

void ZEBlockWrapper::updateInterpolationTargetFPS(double fps) {
  if (auto fi = effect<IVideoFrameInterpolation>()) fi->SetTargetFps(Rational(fps));
}

// In slow motion, or without the effect, this reports the node's own frame rate, or 0 when there
// is no node. The effect's target rate is returned only outside slow motion.
double ZEBlockWrapper::currentInterpolationTargetFPS() const {
  auto fi = effect<IVideoFrameInterpolation>();
  if (!fi || fi->IsSlowMotion()) return node_ ? node_->framerate() : 0.0;
  return fi->GetTargetFps().ToValueKey().Value();
}

void ZEBlockWrapper::updateInterpolationSlowMotionEnable(bool enabled) {
  if (auto fi = effect<IVideoFrameInterpolation>()) fi->SetSlowMotion(enabled);
}

bool ZEBlockWrapper::currentInterpolationSlowMotionEnabled() const {
  auto fi = effect<IVideoFrameInterpolation>();
  return fi && fi->IsSlowMotion();
}

void ZEBlockWrapper::updateInterpolationSlowMotionValue(int factor) {
  if (auto fi = effect<IVideoFrameInterpolation>()) fi->SetSlowMotionRatio(factor);
}

int ZEBlockWrapper::currentInterpolationSlowMotionValue() const {
  auto fi = effect<IVideoFrameInterpolation>();
  // A ratio of 2 is reported when the block has no interpolation effect.
  return fi ? fi->GetSlowMotionRatio() : 2;
}

void ZEBlockWrapper::updateInterpolationSkipSceneThreshold(float threshold) {
  if (auto fi = effect<IVideoFrameInterpolation>()) fi->SetSSIMThreshold(threshold);
}

float ZEBlockWrapper::currentInterpolationSkipSceneThreshold() const {
  auto fi = effect<IVideoFrameInterpolation>();
  return fi ? fi->GetSSIMThreshold() : 0.0f;
}

void ZEBlockWrapper::updateInterpolationUseFP16(bool use) {
  if (auto fi = effect<IVideoFrameInterpolation>()) fi->SetUseFP16(use);
}

bool ZEBlockWrapper::currentInterpolationUseFP16() const {
  auto fi = effect<IVideoFrameInterpolation>();
  return fi && fi->IsUseFP16();
}

// ---- Crop ------------------------------------------------------------------------------------

void ZEBlockWrapper::updateCropEditEnabled(bool enabled) {
  if (auto crop = effect<ISimpleCropper>()) SetAtZero(crop->GetEnableSetting(), enabled);
}

bool ZEBlockWrapper::currentEditEnabled() const {
  auto crop = effect<ISimpleCropper>();
  return crop && ValueAtZero(crop->GetEnableSetting(), false);
}

void ZEBlockWrapper::updateCropRotate(int degrees) {
  if (auto crop = effect<ISimpleCropper>()) crop->SetRotation(degrees);
}

int ZEBlockWrapper::currentCropRotate() const {
  auto crop = effect<ISimpleCropper>();
  return crop ? ValueAtZero(crop->GetRotationSetting(), 0) : 0;
}

// SetFlip sets both axes at once, so the vertical state is read first and handed back unchanged.
void ZEBlockWrapper::updateCropHorizontalFlip(bool flipped) {
  auto crop = effect<ISimpleCropper>();
  if (!crop) return;
  bool horizontal = false;
  bool vertical = false;
  crop->GetFlip(horizontal, vertical);
  crop->SetFlip(flipped, vertical);
}

bool ZEBlockWrapper::currentCropHorizontalFlipped() const {
  auto crop = effect<ISimpleCropper>();
  return crop && ValueAtZero(crop->GetHFlipSetting(), false);
}

// The counterpart of the horizontal setter: here the horizontal state is the one that is
// preserved.
void ZEBlockWrapper::updateCropVerticalFlip(bool flipped) {
  auto crop = effect<ISimpleCropper>();
  if (!crop) return;
  bool horizontal = false;
  bool vertical = false;
  crop->GetFlip(horizontal, vertical);
  crop->SetFlip(horizontal, flipped);
}

bool ZEBlockWrapper::currentCropVerticalFlipped() const {
  auto crop = effect<ISimpleCropper>();
  return crop && ValueAtZero(crop->GetVFlipSetting(), false);
}

// The codes are those named by displayOfCropRatio; 0 is the free ratio.
void ZEBlockWrapper::updateCropRatio(int code) {
  if (auto crop = effect<ISimpleCropper>()) crop->SetRatio(code);
}

int ZEBlockWrapper::currentCropRatio() const {
  auto crop = effect<ISimpleCropper>();
  return crop ? ValueAtZero(crop->GetRatioSetting(), 0) : 0;
}

// Leaves the crop rectangle and the ratio alone.
void ZEBlockWrapper::resetCropRotateFlip() {
  auto crop = effect<ISimpleCropper>();
  if (!crop) return;
  crop->SetFlip(false, false);
  crop->SetRotation(0);
}

// Goes back to the free ratio and the default rectangle, keeping rotation and flips.
void ZEBlockWrapper::resetCropRatioValue() {
  auto crop = effect<ISimpleCropper>();
  if (!crop) return;
  crop->SetRatio(0);
  if (auto rect = crop->GetRectSetting()) rect->Reset();
}

void ZEBlockWrapper::resetCropEdit() {
  if (auto crop = effect<ISimpleCropper>()) crop->Reset(nullptr);
}

// True if cropRotateFlipValueChanged or cropRationValueChanged would be. Unlike
// cropEditValueChanged, it compares rotation and flips with 0 and false, not with the settings'
// default values.
bool ZEBlockWrapper::isCropEdited() const {
  auto crop = effect<ISimpleCropper>();
  if (!crop) return false;
  if (auto rect = crop->GetRectSetting()) {
    const PairF size = rect->GetValue(kZero).Size();
    if (size.x != ValueKey(1.0) || size.y != ValueKey(1.0)) return true;
  }
  bool horizontal = false;
  bool vertical = false;
  crop->GetFlip(horizontal, vertical);
  return horizontal || vertical || crop->GetRotation() != 0 || crop->GetRatio() != 0;
}

void ZEBlockWrapper::updateForceDeinterlance(bool force) {
  if (auto settings = effect<IVideoSettings>()) SetAtZero(settings->GetForceDeinterlaceSetting(), force);
}

bool ZEBlockWrapper::currentForceDeinterlance() const {
  auto settings = effect<IVideoSettings>();
  return settings && ValueAtZero(settings->GetForceDeinterlaceSetting(), false);
}

QString ZEBlockWrapper::displayOfCropRatio(int code) {
  // Codes 6, 7 and 8 are the upright forms of 4, 3 and 2. Code 0 and unknown codes show as the
  // free ratio.
  switch (code) {
    case 1: return OriginalRatioName();
    case 2: return "16 : 9";
    case 3: return "16 : 10";
    case 4: return "4 : 3";
    case 5: return "1 : 1";
    case 6: return "3 : 4";
    case 7: return "10 : 16";
    case 8: return "9 : 16";
    default: return FreeRatioName();
  }
}

// ---- Audio denoise ---------------------------------------------------------------------------

void ZEBlockWrapper::updateAudioDenoiseEnable(bool enabled) {
  if (auto denoise = effect<AudioDenoiseEffect>()) SetAtZero(denoise->GetEnableSetting(), enabled);
}

bool ZEBlockWrapper::currentAudioDenoiseEnabled() const {
  auto denoise = effect<AudioDenoiseEffect>();
  return denoise && ValueAtZero(denoise->GetEnableSetting(), false);
}

void ZEBlockWrapper::updateAudioDenoiseType(int type) {
  if (auto denoise = effect<AudioDenoiseEffect>()) SetAtZero<int>(denoise->GetTypeSetting(), type);
}

// Type 1 is the answer both when the effect is absent and when it has no type setting.
int ZEBlockWrapper::currentAudioDenoiseType() const {
  auto denoise = effect<AudioDenoiseEffect>();
  return denoise ? ValueAtZero<int>(denoise->GetTypeSetting(), 1) : 1;
}

// The setting stores a float, so a value can come back slightly altered: 0.1 reads back as about
// 0.1000000015.
void ZEBlockWrapper::updateAudioDenoiseThreshold(double value) {
  if (auto denoise = effect<AudioDenoiseEffect>()) SetAtZero<float>(denoise->GetLimitSetting(), static_cast<float>(value));
}

double ZEBlockWrapper::currentAudioDenoiseThreshold() const {
  auto denoise = effect<AudioDenoiseEffect>();
  return denoise ? ValueAtZero<float>(denoise->GetLimitSetting(), 0.0f) : 0.0;
}

void ZEBlockWrapper::updateAudioDenoisePostFilter(double value) {
  if (auto denoise = effect<AudioDenoiseEffect>()) SetAtZero<float>(denoise->GetBetaSetting(), static_cast<float>(value));
}

double ZEBlockWrapper::currentAudioDenoisePostFilter() const {
  auto denoise = effect<AudioDenoiseEffect>();
  return denoise ? ValueAtZero<float>(denoise->GetBetaSetting(), 0.0f) : 0.0;
}

// ---- Colour edit -----------------------------------------------------------------------------

double ZEBlockWrapper::colorValue(ColorAdjustment which) const {
  // The value is 0 when there is no editor or no such setting, so 0 alone does not show that the
  // adjustment exists.
  auto editor = effect<IColorEditor>();
  auto setting = editor ? ColorSetting(*editor, which) : nullptr;
  return setting ? setting->GetValue(kZero).ToFloat() : 0.0;
}

// The value is passed on as given; colorMinValue and colorMaxValue tell the caller the limits.
void ZEBlockWrapper::setColorValue(ColorAdjustment which, double value) {
  auto editor = effect<IColorEditor>();
  if (editor) SetAtZero(ColorSetting(*editor, which), ValueKey(value));
}

// The limits are optional in a setting. When one is absent, -100 here and 100 in colorMaxValue
// stand in for it.
double ZEBlockWrapper::colorMinValue(ColorAdjustment which) const {
  auto editor = effect<IColorEditor>();
  auto setting = editor ? ColorSetting(*editor, which) : nullptr;
  return setting && setting->MinValue() ? setting->MinValue()->ToFloat() : -100.0;
}

double ZEBlockWrapper::colorMaxValue(ColorAdjustment which) const {
  auto editor = effect<IColorEditor>();
  auto setting = editor ? ColorSetting(*editor, which) : nullptr;
  return setting && setting->MaxValue() ? setting->MaxValue()->ToFloat() : 100.0;
}

void ZEBlockWrapper::resetColor(ColorAdjustment which) {
  auto editor = effect<IColorEditor>();
  auto setting = editor ? ColorSetting(*editor, which) : nullptr;
  if (setting) setting->Reset();
}

// A block without a colour editor counts as default, which keeps colorEditChanged false for it.
bool ZEBlockWrapper::colorIsDefaultValue(ColorAdjustment which) const {
  auto editor = effect<IColorEditor>();
  auto setting = editor ? ColorSetting(*editor, which) : nullptr;
  return !DiffersFromDefault(setting);
}

bool ZEBlockWrapper::colorEditEnabled() const {
  auto editor = effect<IColorEditor>();
  return editor && ValueAtZero(editor->GetBaseEnabledSetting(), false);
}

// This switch is not among the adjustments colorEditChanged goes through, so turning it on does
// not by itself count as a colour edit.
void ZEBlockWrapper::setColorEditEnabled(bool enabled) {
  if (auto editor = effect<IColorEditor>()) SetAtZero(editor->GetBaseEnabledSetting(), enabled);
}

// ---- HDR -------------------------------------------------------------------------------------

bool ZEBlockWrapper::sourceIsHDR() const {
  // Asks the resource's own video stream, not the stream selected in the block's video attribute.
  std::shared_ptr<Resource> resource = block_ ? block_->GetResource() : nullptr;
  std::shared_ptr<VideoStream> video = resource ? resource->GetVideoStream() : nullptr;
  return video && video->IsHDR();
}

bool ZEBlockWrapper::HDRModelEnabled() const {
  auto hdr = effect<IInverseTM>();
  return hdr && ValueAtZero(hdr->GetEnableSetting(), false);
}

void ZEBlockWrapper::enableHDRModel(bool enabled) {
  if (auto hdr = effect<IInverseTM>()) SetAtZero(hdr->GetEnableSetting(), enabled);
}

// The fallback of 0.75 is the same as in hdrStrengthDefault, so without the effect the strength
// reads as being at its default. The two numbers should be changed together.
double ZEBlockWrapper::hdrStrengthValue() const {
  auto hdr = effect<IInverseTM>();
  auto setting = hdr ? hdr->GetStrengthSetting() : nullptr;
  return setting ? setting->GetValue(kZero).Value() : 0.75;
}

void ZEBlockWrapper::updateHDRStrengthValue(double value) {
  if (auto hdr = effect<IInverseTM>()) SetAtZero(hdr->GetStrengthSetting(), ValueKey(value));
}

double ZEBlockWrapper::hdrStrengthMin() const {
  auto hdr = effect<IInverseTM>();
  auto setting = hdr ? hdr->GetStrengthSetting() : nullptr;
  return setting && setting->MinValue() ? setting->MinValue()->ToFloat() : 0.0;
}

double ZEBlockWrapper::hdrStrengthMax() const {
  auto hdr = effect<IInverseTM>();
  auto setting = hdr ? hdr->GetStrengthSetting() : nullptr;
  return setting && setting->MaxValue() ? setting->MaxValue()->ToFloat() : 1.0;
}

double ZEBlockWrapper::hdrStrengthDefault() const {
  auto hdr = effect<IInverseTM>();
  auto setting = hdr ? hdr->GetStrengthSetting() : nullptr;
  return setting ? setting->GetDefaultValue().ToFloat() : 0.75;
}

// No value means that there is no style setting to ask, which is different from a setting that
// holds an empty name.
std::optional<QString> ZEBlockWrapper::currentModel() const {
  auto hdr = effect<IInverseTM>();
  auto setting = hdr ? hdr->GetStyleSetting() : nullptr;
  if (!setting) return std::nullopt;
  return QString::fromStdString(setting->GetValue(kZero));
}

// The name is stored as given, without a check against known styles.
void ZEBlockWrapper::updateCurrentModel(const QString& name) {
  if (auto hdr = effect<IInverseTM>()) SetAtZero(hdr->GetStyleSetting(), name.toStdString());
}
