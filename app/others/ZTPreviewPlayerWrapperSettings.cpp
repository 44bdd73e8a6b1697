// The preview player wrapper's block cache, settings transfer, task editing and the option
// panels' facades over the previewed file's settings.

#include <QCoreApplication>
#include <QThreadPool>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/BlockAttribute/IBlockAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Audio/AudioBasics/AudioMultitrackPropertyEffect.h"
#include "Audio/Denoiser/AudioDenoiseEffect.h"
#include "Base/CConfigurations.h"
#include "Decoder/Resource.h"
#include "Decoder/VideoStream.h"
#include "EnhanceTask/CZentiqData.h"
#include "EnhanceTask/EnhanceTask.h"
#include "EnhanceTask/TaskAttribute.h"
#include "OpenGL/GLController/ISimpleCropper.h"
#include "OpenGL/GLDevice/DisplayHDR.h"
#include "Utilities/ZTAssets.h"
#include "Utilities/ZTImageUtilities.h"
#include "Utilities/ZTMainQueue.h"
#include "Utilities/ZTUtilities.h"
#include "VideoBlockBaseEffect/effects/Blender/IBlender.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/IColorEditor.h"
#include "VideoBlockBaseEffect/effects/VideoSettings/IVideoSettings.h"
#include "common/ImageAIEffects/FrameInterpolation/IVideoFrameInterpolation.h"
#include "common/ImageAIEffects/InverseTM/IInverseTM.h"
#include "common/ImageAIEffects/SuperResolution/IVideoEnhancerSREffect.h"
#include "common/ImageAIEffects/SuperResolution/VideoEnhancerSREffectResource.h"
#include "custom-ui/LThumbImageManager.h"
#include "model_mgr/AIModelManager.h"
#include "others/ZEBlockWrapper.h"
#include "others/ZTResourceNode.h"
#include "others/ZTPreviewPlayerWrapper.h"
#include "others/ZTVideoTask.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "plugin_base/Rect2DInfo.h"
#include "plugin_base/SimpleDynamicSetting.h"

namespace {

// Settings are read and written at this one time, so the copying below transfers a single value
// for each setting. A setting that varied over time would hand over only its value at the start.
const TimeKey kZero(0.0);

// A null block gives a null effect, the same result as a block without that effect, so callers
// test the effect alone and never the block first.
template <typename T>
std::shared_ptr<T> BlockEffect(const std::shared_ptr<Block>& block) {
  return block ? block->GetEffect<T>() : nullptr;
}

// Skips the copy when either side lacks the setting. Some calls name T explicitly, as in
// CopySetting<float>: the arguments are then converted to the parameter type instead of T being
// deduced from what the getter returns.
template <typename T>
void CopySetting(const std::shared_ptr<EffectSetting<T>>& destination, const std::shared_ptr<EffectSetting<T>>& source) {
  if (destination && source) destination->SetValue(kZero, source->GetValue(kZero));
}

// The order matters: a position in this list is the model index that currentModelIndex returns and
// updateModelIndex accepts. "itm-graded" is index 2, for example.
const QStringList& HdrStyleValues() {
  static const QStringList values{"itm-neutral", "itm-bright", "itm-graded"};
  return values;
}

// Must stay parallel to HdrStyleValues, because availableModelNames finds a position there and
// reads the name here. The texts are translated on the first call and kept from then on.
const QStringList& HdrStyleDisplayNames() {
  static const QStringList names{ZTLocalizedString("Neutral"), ZTLocalizedString("Bright"),
                                 ZTLocalizedString("Graded")};
  return names;
}

// The position is the denoiser type number used by audioDenoiseTypeName, so an entry put in the
// middle would rename the types after it.
const QStringList& DenoiserNames() {
  static const QStringList names{ZTLocalizedString("VoiceFilter v3.0"), ZTLocalizedString("VoiceFilter v3.1"),
                                 ZTLocalizedString("RNNoise CPU")};
  return names;
}


// A destination smaller than what a fixed output size aims at gets no upscaling instead.
SRSScale FitScaleToDestination(const SRSScale& scale, const QSizeF& cropped) {
  const double w = cropped.width();
  const double h = cropped.height();
  if (scale.IsCustomSize()) {
    // One side larger than the custom size is enough to fall back to factor 1. With a custom size
    // of 1920x1080, a 2560x1000 picture gets factor 1, while one of exactly 1920x1080 keeps the
    // custom scale because the test is strict.
    if (w > scale.CustomSize().x.Value() || h > scale.CustomSize().y.Value()) return SRSScale(1, "");
    return scale;
  }
  // A plain factor is relative to the picture, so it suits any destination and passes through
  // unchanged.
  if (!scale.IsPredefinedRes()) return scale;
  // Codes 1 and 2 are judged by the shorter side, so orientation makes no difference: 1080x1920
  // and 1920x1080 both reach the 1080 of code 2 and get factor 1. Codes 3 and 4 look at either
  // side, so 2560x1080 already meets code 3.
  const double shorter = std::min(w, h);
  switch (scale.PredefinedRes()) {
    case 1: return shorter >= 720 ? SRSScale(1, "") : scale;
    case 2: return shorter >= 1080 ? SRSScale(1, "") : scale;
    case 3: return w >= 2560 || h >= 2560 ? SRSScale(1, "") : scale;
    case 4: return w >= 3840 || h >= 3840 ? SRSScale(1, "") : scale;
    default: return scale;
  }
}

// The clip's settings of the last run, as the recovery snapshot brought them back; empty when
// there are none or they cannot be read (then they are forgotten: the clip starts afresh).
std::shared_ptr<Block> SavedClipBlock(const std::shared_ptr<Resource>& resource) {
  std::shared_ptr<CZentiqData> data = CZentiqData::GetInstance();
  if (!resource || !data) return nullptr;
  const std::string path = resource->GetFullPath();
  std::shared_ptr<const rapidjson::Document> saved = data->GetClipSettings(path);
  if (!saved) return nullptr;
  try {
    // The scratch block exists to supply an attribute object that the saved JSON can be read into.
    // The block handed back is built on a clone, so it shares no attribute with the scratch one,
    // and a half-read attribute is dropped if Unserialize throws.
    auto scratch = std::make_shared<Block>(resource);
    std::shared_ptr<BlockAttribute> read = scratch->GetBlockAttribute();
    if (!read) return nullptr;
    read->Unserialize(*saved);
    return std::make_shared<Block>(resource, read->Clone(nullptr));
  } catch (const std::exception& e) {
    ZTLogPrint(3, __FILE__, __LINE__, "The saved settings of %s cannot be used: %s", path.c_str(), e.what());
  }
  // Reached only after an exception, since the paths above return. Clearing the entry keeps the
  // next lookup of this clip from failing on the same data again.
  data->SetClipSettings(path, nullptr);
  return nullptr;
}

}  // namespace

// ---- Block cache -----------------------------------------------------------------------------

std::shared_ptr<ZEBlockWrapper> ZTPreviewPlayerWrapper::findBlockWithResource(const std::shared_ptr<ZTResourceVideoNode>& node) {
  // Looked up by the node: a batch over a large library asks once per file.
  if (auto found = cachedBlockIndex_.find(node.get()); found != cachedBlockIndex_.end()) return found->second;
  // Saved settings take precedence over a new block. The player is asked for one only when nothing
  // usable was stored for the file.
  std::shared_ptr<Block> block = node ? SavedClipBlock(node->getRealResource()) : nullptr;
  if (!block) {
    block = player_ ? player_->CreateBlock(node ? node->getRealResource() : nullptr) : nullptr;
    // Defaults go to a newly created block only. On a block rebuilt from saved settings they would
    // overwrite the choices just restored.
    if (node) ZTApplyNewBlockDefaults(block, node->resolution(), node->framerate(), config("FasterInterpolation"));
  }
  // The wrapper is made even when there is no player to create a block, so callers may dereference
  // the result without a test, but its c_block() can then be null. copyBlockAttribute checks for
  // that.
  auto wrapper = std::make_shared<ZEBlockWrapper>(block);
  wrapper->setNode(node);
  // The list and the index hold the same wrapper and must change together. The index is keyed by
  // the node's address, which identifies the file only while that node exists, so a node leaving
  // the library has to go through removeCachedBlock.
  cachedBlocks_.push_back(wrapper);
  cachedBlockIndex_.emplace(node.get(), wrapper);
  return wrapper;
}

// Matches by resource and not by the block itself, so a separate Block made over the same file,
// such as a task's copy, still leads to the file's own wrapper. This walks the whole list, unlike
// the lookup by node.
std::shared_ptr<ZEBlockWrapper> ZTPreviewPlayerWrapper::cachedBlock(const std::shared_ptr<Block>& block) const {
  if (!block) return nullptr;
  for (const auto& cached : cachedBlocks_) {
    if (cached->c_block() && cached->c_block()->GetResource() == block->GetResource()) return cached;
  }
  return nullptr;
}

// Removes the wrapper from both the list and the index. A node that was never cached is harmless
// here: the search finds nothing and erasing a missing key does nothing.
void ZTPreviewPlayerWrapper::removeCachedBlock(const std::shared_ptr<ZTResourceVideoNode>& node) {
  auto found = std::find_if(cachedBlocks_.begin(), cachedBlocks_.end(),
                            [&](const std::shared_ptr<ZEBlockWrapper>& cached) { return cached->node() == node; });
  if (found != cachedBlocks_.end()) cachedBlocks_.erase(found);
  cachedBlockIndex_.erase(node.get());
}

// Asking is not a pure read: a file seen for the first time gets its block created, or restored
// from saved settings, and cached on the way.
std::shared_ptr<IBlockAttribute> ZTPreviewPlayerWrapper::blockAttributeOfResource(const std::shared_ptr<ZTResourceVideoNode>& node) {
  auto wrapper = findBlockWithResource(node);
  return wrapper ? wrapper->blockAttribute() : nullptr;
}

QSizeF ZTPreviewPlayerWrapper::currentOutputSize() const {
  return currentBlock_ ? currentBlock_->outputSize() : QSizeF(0, 0);
}

// Not const, because findBlockWithResource may have to create and cache the file's block before
// its size can be told.
QSizeF ZTPreviewPlayerWrapper::resourceOutputSize(const std::shared_ptr<ZTResourceVideoNode>& node) {
  return findBlockWithResource(node)->outputSize();
}

// ---- Settings transfer -----------------------------------------------------------------------

void ZTPreviewPlayerWrapper::copyBlockAttribute(const std::shared_ptr<Block>& destination,
                                                const std::shared_ptr<Block>& source) {
  if (!destination || !source) return;
  // Decides how much is transferred. Crop, super-resolution, interpolation, denoising and HDR go
  // to any file. Colour, blending, deinterlacing and the chosen streams and tracks go across only
  // when both blocks are over the same resource.
  const bool sameResource = destination->GetResource() == source->GetResource();

  // Crop values over the whole block.
  auto dCrop = BlockEffect<ISimpleCropper>(destination);
  auto sCrop = BlockEffect<ISimpleCropper>(source);
  if (dCrop && sCrop) {
    auto attribute = source->GetBlockAttribute();
    dCrop->ValueCopy(sCrop, attribute ? attribute->GetBlockDuration() : nullptr);
  }

  auto dSr = BlockEffect<IVideoEnhancerSREffect>(destination);
  auto sSr = BlockEffect<IVideoEnhancerSREffect>(source);
  if (dSr && sSr) {
    std::string style = "VIDEO-MoDetail";
    SRSScale scale(1, "");
    bool turbo = false;
    bool step = false;
    sSr->GetSRParams(style, scale, turbo, step);
    ValueKey opacity;
    ValueKey colour;
    sSr->GetBlendParams(opacity, colour);
    dSr->SetBlendParams(opacity, colour);
    // Within one file the scale is taken as it is. For another file it is checked against that
    // file's picture, since a fixed output size that enlarges the source may be no enlargement
    // there.
    if (!sameResource) {
      // A temporary wrapper serves only to measure the destination. The crop was copied further
      // up, so the size read here already reflects the new crop; moving this step ahead of the
      // crop would judge the scale by the old one.
      ZEBlockWrapper probe(destination);
      scale = FitScaleToDestination(scale, probe.croppedSize());
    }
    dSr->SetSRParams(style, scale, turbo, step);
    // The enabled state belongs to the Effect base class and not to the super-resolution
    // interface, hence the casts on both sides.
    auto dEffect = std::dynamic_pointer_cast<Effect>(dSr);
    auto sEffect = std::dynamic_pointer_cast<Effect>(sSr);
    if (dEffect && sEffect) dEffect->SetEnabled(sEffect->IsEnabled(kZero), kZero);
  }

  auto dFi = BlockEffect<IVideoFrameInterpolation>(destination);
  auto sFi = BlockEffect<IVideoFrameInterpolation>(source);
  if (dFi && sFi) {
    dFi->SetEnabled(sFi->IsEnabled());
    // With interpolation off at the source, only the switch is transferred. The destination keeps
    // its own target rate, slow motion choice and ratio for when it is turned on again.
    if (sFi->IsEnabled()) {
      dFi->SetSlowMotion(sFi->IsSlowMotion());
      if (!sFi->IsSlowMotion()) {
        auto stream = destination->GetResource() ? destination->GetResource()->GetVideoStream() : nullptr;
        if (stream) {
          const Rational target = sFi->GetTargetFps();
          // Interpolation can only add frames, so a destination already at or above the target has
          // it switched off. A target of 60 copied to a 24 fps file is set as 60, while a 60 fps
          // file ends up with interpolation disabled.
          if (stream->Framerate().ToValueKey() >= target.ToValueKey()) {
            dFi->SetEnabled(false);
          } else {
            dFi->SetTargetFps(target);
          }
        }
      } else {
        // Slow motion is a ratio relative to the clip's own rate, so it needs no comparison with
        // the destination's stream.
        dFi->SetSlowMotionRatio(sFi->GetSlowMotionRatio());
      }
    }
  }

  auto dColor = BlockEffect<IColorEditor>(destination);
  auto sColor = BlockEffect<IColorEditor>(source);
  if (sameResource && dColor && sColor) {
    CopySetting(dColor->GetEnabledSetting(), sColor->GetEnabledSetting());
    // If colour editing is off at the source, this step passes on the switch and leaves the
    // individual values alone.
    if (sColor->GetEnabledSetting() && sColor->GetEnabledSetting()->GetValue(kZero)) {
      CopySetting(dColor->GetTemperatureSetting(), sColor->GetTemperatureSetting());
      CopySetting(dColor->GetTintSetting(), sColor->GetTintSetting());
      CopySetting(dColor->GetExposureSetting(), sColor->GetExposureSetting());
      CopySetting(dColor->GetContrastSetting(), sColor->GetContrastSetting());
      CopySetting(dColor->GetSaturationSetting(), sColor->GetSaturationSetting());
      CopySetting(dColor->GetHighlightsSetting(), sColor->GetHighlightsSetting());
      CopySetting(dColor->GetShadowsSetting(), sColor->GetShadowsSetting());
      CopySetting(dColor->GetWhitesSetting(), sColor->GetWhitesSetting());
      CopySetting(dColor->GetBlacksSetting(), sColor->GetBlacksSetting());
    }
  }

  auto dDenoise = BlockEffect<AudioDenoiseEffect>(destination);
  auto sDenoise = BlockEffect<AudioDenoiseEffect>(source);
  if (dDenoise && sDenoise) {
    CopySetting(dDenoise->GetEnableSetting(), sDenoise->GetEnableSetting());
    CopySetting<int>(dDenoise->GetTypeSetting(), sDenoise->GetTypeSetting());
    CopySetting<float>(dDenoise->GetLimitSetting(), sDenoise->GetLimitSetting());
    CopySetting<float>(dDenoise->GetBetaSetting(), sDenoise->GetBetaSetting());
  }

  auto dHdr = BlockEffect<IInverseTM>(destination);
  auto sHdr = BlockEffect<IInverseTM>(source);
  if (dHdr && sHdr && dHdr->GetEnableSetting() && sHdr->GetEnableSetting()) {
    // Both states are read before anything is written, because the test below needs to know
    // whether the destination was on beforehand.
    const bool eS = sHdr->GetEnableSetting()->GetValue(kZero);
    const bool eD = dHdr->GetEnableSetting()->GetValue(kZero);
    if (eS != eD) dHdr->GetEnableSetting()->SetValue(kZero, eS);
    // Style and strength are copied if either side was on. A source that is off with a destination
    // that was on therefore turns the destination off and still gives it the source's style and
    // strength; if both were off, nothing is touched.
    if (eS || eD) {
      CopySetting(dHdr->GetStyleSetting(), sHdr->GetStyleSetting());
      CopySetting(dHdr->GetStrengthSetting(), sHdr->GetStrengthSetting());
    }
  }

  // What follows has a meaning only inside one file: a stream or track picked in one file says
  // nothing about the streams of another.
  if (sameResource) {
    auto dColorEffect = std::dynamic_pointer_cast<Effect>(dColor);
    auto sColorEffect = std::dynamic_pointer_cast<Effect>(sColor);
    if (dColorEffect && sColorEffect) dColorEffect->Copy(sColorEffect);
    auto dBlend = BlockEffect<IBlender>(destination);
    auto sBlend = BlockEffect<IBlender>(source);
    if (dBlend && sBlend) dBlend->Copy(sBlend);
    auto dSettings = BlockEffect<IVideoSettings>(destination);
    auto sSettings = BlockEffect<IVideoSettings>(source);
    if (dSettings && sSettings) CopySetting(dSettings->GetForceDeinterlaceSetting(), sSettings->GetForceDeinterlaceSetting());
    if (destination->GetVideoAttribute() && source->GetVideoAttribute()) {
      destination->GetVideoAttribute()->SetStream(source->GetVideoAttribute()->GetStream());
    }
    if (destination->GetAudioAttribute() && source->GetAudioAttribute()) {
      destination->GetAudioAttribute()->SetStream(source->GetAudioAttribute()->GetStream());
    }
    auto dTracks = BlockEffect<AudioMultitrackPropertyEffect>(destination);
    auto sTracks = BlockEffect<AudioMultitrackPropertyEffect>(source);
    if (dTracks && sTracks) dTracks->Copy(sTracks);
  }
}

void ZTPreviewPlayerWrapper::applyCurrentBlockAttributeTo(const std::shared_ptr<ZTResourceVideoNode>& node) {
  auto target = findBlockWithResource(node);
  // If the preview already works on the file's own block there is nothing to transfer, and no
  // notice is sent to the delegate either.
  if (!currentBlock_ || target == currentBlock_) return;
  copyBlockAttribute(target->c_block(), currentBlock_->c_block());
  // The copy wrote to the Block directly and not through the wrapper's methods, so the wrapper is
  // handed its block again before its settings are stored and its thumbnail is drawn.
  target->replaceBlockPointer(target->c_block());
  keepClipSettings(*target);
  const QImage thumbnail = target->editedThumbnail();
  if (delegate_) {
    if (!thumbnail.isNull()) delegate_->notifyResourceThumbnailDidChange(node, thumbnail);
    delegate_->notifyResourceAttributeModified();
  }
}

void ZTPreviewPlayerWrapper::applyCurrentBlockAttributeToNodes(const std::vector<std::shared_ptr<ZTResourceVideoNode>>& nodes) {
  if (!currentBlock_) return;
  // Noted before the loop adds anything. A queue that already holds entries has a timer waiting,
  // and that run will pick up the new ones too; starting another would set two chains of renders
  // going at once.
  const bool idle = pendingThumbnails_.empty();
  for (const auto& node : nodes) {
    auto target = findBlockWithResource(node);
    if (target == currentBlock_) continue;
    copyBlockAttribute(target->c_block(), currentBlock_->c_block());
    target->replaceBlockPointer(target->c_block());
    keepClipSettings(*target);
    // The settings are copied and stored at once, and only the slow picture is postponed. The
    // queue's references do not keep a node alive, so a file removed in the meantime is skipped
    // when its turn comes.
    pendingThumbnails_.push_back(node);
  }
  if (idle && !pendingThumbnails_.empty()) QTimer::singleShot(0, this, [this] { renderPendingThumbnails(); });
}

// Works through the queue in short slices on the main thread and schedules itself again with a
// zero timer, so the event loop gets to handle input and painting in between.
void ZTPreviewPlayerWrapper::renderPendingThumbnails() {
  // A render takes milliseconds: a thousand in one go would freeze the window for seconds.
  constexpr qint64 kSliceMs = 25;
  QElapsedTimer slice;
  slice.start();
  // The time is checked before each render and not during it, so a slice can run over. With
  // renders of 10 ms, three start at 0, 10 and 20 ms and the slice ends at about 30.
  while (!pendingThumbnails_.empty() && slice.elapsed() < kSliceMs) {
    std::shared_ptr<ZTResourceVideoNode> node = pendingThumbnails_.front().lock();
    // Taken off the queue before it is examined, so an entry skipped below cannot come round again
    // and hold up the rest.
    pendingThumbnails_.pop_front();
    auto found = node ? cachedBlockIndex_.find(node.get()) : cachedBlockIndex_.end();
    // Skips nodes that are gone, files whose block was removed from the cache, and the file whose
    // block is now in the preview.
    if (found == cachedBlockIndex_.end() || found->second == currentBlock_) continue;
    const QImage thumbnail = found->second->editedThumbnail();
    if (delegate_ && !thumbnail.isNull()) delegate_->notifyResourceThumbnailDidChange(node, thumbnail);
  }
  if (!pendingThumbnails_.empty()) {
    // Passing this as the timer's context cancels the call if the wrapper is destroyed first,
    // which is why no alive_ check is needed here.
    QTimer::singleShot(0, this, [this] { renderPendingThumbnails(); });
  } else if (delegate_) {
    // Sent once when the queue has run empty, so a batch of a thousand files causes one attribute
    // notice instead of a thousand.
    delegate_->notifyResourceAttributeModified();
  }
}

void ZTPreviewPlayerWrapper::copyBlockAttributeTo(ZEBlockWrapper& wrapper) {
  if (!currentBlock_) return;
  copyBlockAttribute(wrapper.c_block(), currentBlock_->c_block());
  wrapper.replaceBlockPointer(wrapper.c_block());
  // Only a file's own block is the file's: a block made for one task is not kept.
  auto own = wrapper.node() ? cachedBlockIndex_.find(wrapper.node().get()) : cachedBlockIndex_.end();
  // Compares addresses: it is not enough that the file has a cached block, the wrapper passed in
  // has to be that very one.
  if (own != cachedBlockIndex_.end() && own->second.get() == &wrapper) keepClipSettings(wrapper);
}

void ZTPreviewPlayerWrapper::keepClipSettings(ZEBlockWrapper& own) {
  std::shared_ptr<CZentiqData> data = CZentiqData::GetInstance();
  std::shared_ptr<Block> block = own.c_block();
  std::shared_ptr<IBlockAttribute> attribute = block ? block->GetBlockAttribute() : nullptr;
  // Without a store, an attribute or a resource to name the entry there is nothing to keep, and
  // the settings go on living in memory only.
  if (!data || !attribute || !block->GetResource()) return;
  try {
    rapidjson::Document doc;
    // The JSON value is built with the document's memory, so doc has to outlive both settings and
    // the SetClipSettings call. Declaring it first ensures that.
    const rapidjson::Value settings = attribute->Serialize(doc);
    // Stored under the full path, the same key SavedClipBlock uses to find the settings again.
    data->SetClipSettings(block->GetResource()->GetFullPath(), &settings);
  } catch (const std::exception& e) {
    ZTLogPrint(3, __FILE__, __LINE__, "The settings of a clip cannot be kept: %s", e.what());
  }
}

// ---- Task editing ----------------------------------------------------------------------------

void ZTPreviewPlayerWrapper::enterTaskEditState(std::shared_ptr<ZTVideoTask> task) {
  if (!task || !task->c_task() || !task->resource()) return;
  inEditStatus_ = true;
  curEditTask_ = task;
  auto attribute = task->c_task()->GetAttribute().blockAttribute;
  // The task's attribute is cloned, so edits in the preview do not write into the task directly.
  // They reach it through updateTaskBlock, called from followUpChange and when leaving the edit
  // state.
  auto block = std::make_shared<Block>(task->resource()->getRealResource(), attribute ? attribute->Clone(nullptr) : nullptr);
  // This wrapper is not put in the cache, so the file's own block and the settings stored for it
  // stay separate from the task being edited.
  currentBlock_ = std::make_shared<ZEBlockWrapper>(block);
  currentBlock_->setNode(task->resource());
  task->setProcessingProgress(0);
  privateReSetResource(false, config("AutomaticallyRender"));
}

void ZTPreviewPlayerWrapper::exitTaskEditState(bool save) {
  // An open crop is applied first, so that it counts when the task is compared for changes below.
  // This has to happen while the edit state is still on, because followUpChange otherwise passes
  // nothing to the task.
  if (inCropState_) finishEditCrop(true);
  std::shared_ptr<ZTVideoTask> task = curEditTask_;
  const bool changed = task && task->manager() && task->manager()->doesEditTaskAnyAttributeChanged(*task);
  if (task && changed) {
    // A task with output already under way loses that progress, so the user is asked, and the
    // answer takes the place of the save value the caller passed in.
    if (task->hasOutputProcess()) {
      const int answer = ZTRunAlert(
          ZTLocalizedString("Save changes"),
          ZTLocalizedString("The current progress will be cleared after applying the changes. This operation cannot be "
                            "undone. Do you want to continue?"),
          ZTLocalizedString("Apply"));
      save = answer == kZTAlertFirstButtonReturn;
    }
    if (save) {
      if (currentBlock_) task->updateTaskBlock(*currentBlock_);
    } else if (currentBlock_ && player_) {
      copyBlockAttribute(currentBlock_->c_block(), player_->CreateBlock(task->c_task()->GetResource()));
    }
  }
  // The manager is told that editing ended even if nothing changed; its second argument is true
  // when the edit is not to be saved.
  if (task && task->manager()) task->manager()->editTask(*task, !save);
  // Cleared at the end, since the steps above still rely on the edit state. The local task pointer
  // keeps the task alive until the method returns.
  curEditTask_.reset();
  inEditStatus_ = false;
}

// ---- Follow-up steps of the facades -----------------------------------------------------------

void ZTPreviewPlayerWrapper::followUpChange() {
  // Does nothing outside task editing, so setters can call it without asking. It is the
  // counterpart of keepInFileBlock, which does nothing during task editing: for any one change, at
  // most one of the two takes effect.
  if (!currentBlock_ || !inEditStatus_ || !curEditTask_) return;
  curEditTask_->updateTaskBlock(*currentBlock_);
  if (delegate_) delegate_->notifyTaskAttributeRefreshed();
}

void ZTPreviewPlayerWrapper::keepInFileBlock() {
  // A task being modified is the task's alone.
  if (!currentBlock_ || inEditStatus_ || !currentResource_) return;
  // The preview may show a task's copy of the file's settings (a task just added, a row clicked):
  // the choice is the file's too, or selecting the file again brings back its block without it.
  auto own = findBlockWithResource(currentResource_);
  if (!own) return;
  if (own != currentBlock_) {
    copyBlockAttribute(own->c_block(), currentBlock_->c_block());
    own->replaceBlockPointer(own->c_block());
    currentApplyFromTask_ = false;
  }
  // Needed even when the preview already shows the file's own block: the setter has then changed
  // that block in memory, but the stored copy is still the old one.
  keepClipSettings(*own);
}

// The preference is read at each call, so switching automatic rendering on or off takes hold with
// the next change.
void ZTPreviewPlayerWrapper::resetFollowUp() { privateReSetResource(false, config("AutomaticallyRender")); }

// Goes further than keepInFileBlock alone: when the preview shows a block other than the file's
// own, the file's thumbnail is redrawn and the delegate is notified. Callers pass false when they
// have already run followUpChange themselves.
void ZTPreviewPlayerWrapper::applyFollowUp(bool withTaskStep) {
  applyCurrentBlockAttributeTo(currentResource_);
  if (currentApplyFromTask_ && !inEditStatus_) currentApplyFromTask_ = false;
  keepInFileBlock();
  if (withTaskStep) followUpChange();
}

// ---- Super-resolution ------------------------------------------------------------------------

int ZTPreviewPlayerWrapper::srStyle() const { return currentBlock_ ? currentBlock_->currentSuperResolutionStyle() : 3; }

// Shows the pattern most setters here follow: write to currentBlock_, then keepInFileBlock for the
// file, followUpChange for a task being edited, and resetFollowUp where the preview has to be set
// up again. Without a current block the change is dropped.
void ZTPreviewPlayerWrapper::setSrStyle(int style) {
  if (!currentBlock_) return;
  currentBlock_->updateSuperResolutionStyle(style);
  resetFollowUp();
  keepInFileBlock();
  followUpChange();
}

int ZTPreviewPlayerWrapper::srScale() const { return currentBlock_ ? currentBlock_->currentSuperResolutionScale() : 2; }

void ZTPreviewPlayerWrapper::setSrScale(int scale) {
  if (!currentBlock_) return;
  currentBlock_->updateSuperResolutionScale(scale);
  // Lowered before resetFollowUp runs, so the reset already sees the model as not loaded for the
  // new scale.
  modelLoaded_ = false;
  resetFollowUp();
  keepInFileBlock();
  followUpChange();
}

QSizeF ZTPreviewPlayerWrapper::srCustomSize() const {
  return currentBlock_ ? currentBlock_->currentSuperResolutionCustomResolution() : QSizeF(0, 0);
}

void ZTPreviewPlayerWrapper::setSrCustomSize(QSizeF size) {
  if (!currentBlock_) return;
  currentBlock_->updateSuperResolutionCustomResolution(size);
  keepInFileBlock();
  followUpChange();
  modelLoaded_ = false;
  resetFollowUp();
  // The custom size determines the output size, so the delegate is asked to renew the resolution
  // it shows.
  if (delegate_) delegate_->notifyRfreshFPSAndResolution();
}

bool ZTPreviewPlayerWrapper::turbo() const { return currentBlock_ && currentBlock_->currentSuperResolutionTurbo(); }

void ZTPreviewPlayerWrapper::setTurbo(bool turbo) {
  if (!currentBlock_) return;
  // Turbo and step mode exclude each other. Turning one on first turns the other off; turning one
  // off leaves the other as it is. setStepMode does the same in reverse.
  if (turbo && currentBlock_->currentSuperResolutionStep()) currentBlock_->updateSuperResolutionStep(false);
  currentBlock_->updateSuperResolutionTurbo(turbo);
  keepInFileBlock();
  resetFollowUp();
}

bool ZTPreviewPlayerWrapper::stepMode() const { return currentBlock_ && currentBlock_->currentSuperResolutionStep(); }

void ZTPreviewPlayerWrapper::setStepMode(bool step) {
  if (!currentBlock_) return;
  if (step && currentBlock_->currentSuperResolutionTurbo()) currentBlock_->updateSuperResolutionTurbo(false);
  currentBlock_->updateSuperResolutionStep(step);
  keepInFileBlock();
  resetFollowUp();
}

double ZTPreviewPlayerWrapper::blendStrengthMinValue() const {
  return currentBlock_ ? currentBlock_->blendOpacityMinValue() : 0.0;
}
double ZTPreviewPlayerWrapper::blendStrengthMaxValue() const {
  return currentBlock_ ? currentBlock_->blendOpacityMaxValue() : 1.0;
}
// Without a file the panel shows the strength every new file starts with, the effect's full blend.
double ZTPreviewPlayerWrapper::blendStrength() const { return currentBlock_ ? currentBlock_->blendOpacity() : 1.0; }
double ZTPreviewPlayerWrapper::restoreColorValue() const { return currentBlock_ ? currentBlock_->restoreColor() : 0.0; }

// Strength and colour restoration are written together in one call. The two single-value variants
// read the other half from the block and pass it along, so changing one never resets the other.
void ZTPreviewPlayerWrapper::updateBlendStrength(double strength, double restoreColor) {
  if (!currentBlock_) return;
  currentBlock_->updateBlendOpacity(strength, restoreColor);
  keepInFileBlock();
}

void ZTPreviewPlayerWrapper::updateBlendStrength(double strength) {
  if (currentBlock_) updateBlendStrength(strength, currentBlock_->restoreColor());
}

void ZTPreviewPlayerWrapper::updateRestoreColorValue(double restoreColor) {
  if (currentBlock_) updateBlendStrength(currentBlock_->blendOpacity(), restoreColor);
}

bool ZTPreviewPlayerWrapper::isEnhancerExportEnabled() const {
  return currentBlock_ ? currentBlock_->enhancerEnabled() : true;
}

void ZTPreviewPlayerWrapper::setEnhancerExportEnabled(bool enabled) {
  if (!currentBlock_) return;
  currentBlock_->updateEnhancerEnabled(enabled);
  keepInFileBlock();
  followUpChange();
  if (enabled) status(0, QString());
  if (delegate_) delegate_->notifyRfreshFPSAndResolution();
  tryRefresh();
}

QString ZTPreviewPlayerWrapper::srStyleName(int style) { return ZEBlockWrapper::srStyleName(style); }

QString ZTPreviewPlayerWrapper::srStyleDisplayName(int style) {
  switch (style) {
    case 1: return ZTLocalizedString("Dirozi-VO  v3");
    case 2: return ZTLocalizedString("rozavAderu vHQ");
    default: return ZTLocalizedString("vuVezoru-DA  v3");
  }
}

// The reverse step from a stored parameter name to its display text. An unknown name gives an
// empty string, whereas srStyleDisplayName answers any unknown number with the text of style 3.
QString ZTPreviewPlayerWrapper::displayNameOfStyleParam(const QString& styleName) {
  if (styleName == "VIDEO-smooth") return srStyleDisplayName(1);
  if (styleName == "rozavADERU-MoDetail") return srStyleDisplayName(2);
  if (styleName == "VIDEO-MoDetail") return srStyleDisplayName(3);
  return QString("");
}

QString ZTPreviewPlayerWrapper::calculateScaleResolution(int tag, const std::shared_ptr<ZTResourceVideoNode>& node) const {
  // The resource is created once and kept for later calls, while the effect made from it is new
  // each time, so trying out a scale here leaves the current file's effect untouched.
  static const std::shared_ptr<VideoEnhancerSREffectResource> resource = std::make_shared<VideoEnhancerSREffectResource>();
  std::shared_ptr<Effect> made = resource ? resource->CreateEffect(nullptr) : nullptr;
  auto effect = std::dynamic_pointer_cast<IVideoEnhancerSREffect>(made);
  if (!effect) return ZTLocalizedString("no upscaling");
  const QSizeF size = node ? node->resolution() : QSizeF(0, 0);
  // Tags 101 to 104 stand for the predefined resolution codes 1 to 4, so tag 103 becomes code 3.
  // Any other tag falls through to the file's own resolution.
  if (tag >= 101 && tag <= 104) {
    effect->SetSRParams(srStyleName(srStyle()).toStdString(), SRSScale(static_cast<SRSResolutionCode>(tag - 100), ""),
                        false, false);
    PairF input(size.width(), size.height());
    // The parameters must be set before Init, which then receives the input size they apply to.
    effect->Init(input);
    std::string style;
    SRSScale scale;
    bool turbo = false;
    bool step = false;
    // The parameters are read back after Init instead of being assumed. Only if the scale is still
    // a predefined resolution is the result size shown; otherwise the text says there is no
    // upscaling.
    effect->GetSRParams(style, scale, turbo, step);
    if (!scale.IsCustomSize() && scale.IsPredefinedRes()) {
      const PairF output = effect->GetResultSize();
      return ZTResolutionText(output.x.Value(), output.y.Value());
    }
    return ZTLocalizedString("no upscaling");
  }
  return ZTResolutionText(size.width(), size.height());
}

// ---- Frame interpolation ---------------------------------------------------------------------

bool ZTPreviewPlayerWrapper::isInterpolationEnabled() const {
  return currentBlock_ && currentBlock_->currentInterpolationEnabled();
}

void ZTPreviewPlayerWrapper::setInterpolationEnabled(bool enabled) {
  if (!currentBlock_) return;
  currentBlock_->updateInterpolationEnable(enabled);
  keepInFileBlock();
  followUpChange();
  if (delegate_) delegate_->notifyRfreshFPSAndResolution();
}

bool ZTPreviewPlayerWrapper::isInterpolationSlowMotionEnabled() const {
  return currentBlock_ && currentBlock_->currentInterpolationSlowMotionEnabled();
}

void ZTPreviewPlayerWrapper::setInterpolationSlowMotionEnabled(bool enabled) {
  if (!currentBlock_) return;
  currentBlock_->updateInterpolationSlowMotionEnable(enabled);
  keepInFileBlock();
  followUpChange();
  if (delegate_) delegate_->notifyRfreshFPSAndResolution();
}

double ZTPreviewPlayerWrapper::interpolationFPS() const {
  return currentBlock_ ? currentBlock_->currentInterpolationTargetFPS() : 30.0;
}

void ZTPreviewPlayerWrapper::setInterpolationFPS(double fps) {
  // A value equal to the current one is ignored, which spares storing the settings again and
  // notifying the delegate for nothing.
  if (!currentBlock_ || fps == currentBlock_->currentInterpolationTargetFPS()) return;
  currentBlock_->updateInterpolationTargetFPS(fps);
  keepInFileBlock();
  followUpChange();
  if (delegate_) delegate_->notifyRfreshFPSAndResolution();
}

int ZTPreviewPlayerWrapper::slowMotionValue() const {
  return currentBlock_ ? currentBlock_->currentInterpolationSlowMotionValue() : 2;
}

void ZTPreviewPlayerWrapper::setSlowMotionValue(int value) {
  if (!currentBlock_) return;
  currentBlock_->updateInterpolationSlowMotionValue(value);
  keepInFileBlock();
  followUpChange();
}

// ---- HDR -------------------------------------------------------------------------------------

bool ZTPreviewPlayerWrapper::isHDREnabled() const { return currentBlock_ && currentBlock_->HDRModelEnabled(); }

bool ZTPreviewPlayerWrapper::isHDRSource() const { return currentBlock_ && currentBlock_->sourceIsHDR(); }

void ZTPreviewPlayerWrapper::setHDREnabled(bool enabled) {
  // Refuses only the switching on for a source that is HDR already. Switching off is still let
  // through for such a source.
  if (!currentBlock_ || (enabled && isHDRSource())) return;
  currentBlock_->enableHDRModel(enabled);
  keepInFileBlock();
  followUpChange();
  // Selecting the clip sets the preview's HDR mode from the switch on any screen, and the result's
  // header says "HDR" by that mode: on a screen without HDR the switch sets it too where they
  // differ, so the header never names HDR for a switch that is off.
  if (!IsDisplayHDRSupported() && enabled == isHDRPreviewEnabled()) return;
  updatePreviewHDRMode(enabled);
  const bool automatic = config("AutomaticallyRender");
  // The timer below hangs on qApp and not on this object, so it fires even if the wrapper has been
  // destroyed within the 250 ms. The weak reference to alive_ reveals that, and the call is then
  // skipped.
  std::weak_ptr<ZTPreviewPlayerWrapper*> weak = alive_;
  QTimer::singleShot(250, qApp, [weak, automatic] {
    if (auto alive = weak.lock()) (*alive)->privateReSetResource(false, automatic);
  });
  resetFlag_ = true;
}

double ZTPreviewPlayerWrapper::hdrStrength() const { return currentBlock_ ? currentBlock_->hdrStrengthValue() : 1.0; }

void ZTPreviewPlayerWrapper::setHDRStrength(double strength) {
  if (!currentBlock_) return;
  currentBlock_->updateHDRStrengthValue(strength);
  keepInFileBlock();
  tryRefresh();
}

double ZTPreviewPlayerWrapper::hdrStrengthMinValue() const { return currentBlock_ ? currentBlock_->hdrStrengthMin() : 0.0; }
double ZTPreviewPlayerWrapper::hdrStrengthMaxValue() const { return currentBlock_ ? currentBlock_->hdrStrengthMax() : 1.0; }
double ZTPreviewPlayerWrapper::hdrStrengthDefaultValue() const {
  return currentBlock_ ? currentBlock_->hdrStrengthDefault() : 0.75;
}

int ZTPreviewPlayerWrapper::currentModelIndex() const {
  if (!currentBlock_) return 0;
  std::optional<QString> model = currentBlock_->currentModel();
  // Three answers are possible: 0 without a file, kZTNotFound for a block that names no model, and
  // -1 from indexOf for a model that is not in the list.
  return model ? static_cast<int>(HdrStyleValues().indexOf(*model)) : kZTNotFound;
}

void ZTPreviewPlayerWrapper::updateModelIndex(int index) {
  // Positions outside the list name no model: nothing changes.
  if (!currentBlock_ || index < 0 || index >= HdrStyleValues().size()) return;
  currentBlock_->updateCurrentModel(HdrStyleValues()[index]);
  keepInFileBlock();
  followUpChange();
  resetFollowUp();
}

// An unknown value counts as position 0, so the result can index the name list without a further
// check. "itm-bright" gives 1.
int ZTPreviewPlayerWrapper::valueIndex(const QString& value) {
  const qsizetype index = HdrStyleValues().indexOf(value);
  return index < 0 ? 0 : static_cast<int>(index);
}

QString ZTPreviewPlayerWrapper::valueAtIndex(int index) {
  return index >= 0 && index < HdrStyleValues().size() ? HdrStyleValues()[index] : HdrStyleValues()[0];
}

QStringList ZTPreviewPlayerWrapper::availableModelNames() const {
  const std::vector<std::string> values = AIModelManager::ins().parametersOfCategroy("InverseToneMapping", "style");
  if (values.empty()) return HdrStyleDisplayNames();
  QStringList names;
  // The model manager decides which styles appear and in what order; each value is translated
  // through the parallel lists. A value missing from HdrStyleValues is shown under the first name.
  for (const auto& value : values) names << HdrStyleDisplayNames()[valueIndex(QString::fromStdString(value))];
  return names;
}

// ---- Audio denoise ---------------------------------------------------------------------------

namespace {
// Separates files with sound from those without. The denoise getters use the block in the first
// case and this wrapper's own fields in the second, which also covers having no file at all.
bool HasAudio(const std::shared_ptr<ZEBlockWrapper>& block) { return block && !block->audioStreamInfos().isEmpty(); }
}  // namespace

bool ZTPreviewPlayerWrapper::audioDenoiseEnabled() const {
  return HasAudio(currentBlock_) ? currentBlock_->currentAudioDenoiseEnabled() : audioDenoiseEnabled_;
}

void ZTPreviewPlayerWrapper::enableAudioDenoise(bool enabled) {
  // The field is written before the check for audio, so the choice is remembered and shown by the
  // getter even if no block can take it. The other denoise setters do the same.
  audioDenoiseEnabled_ = enabled;
  if (!HasAudio(currentBlock_)) return;
  currentBlock_->updateAudioDenoiseEnable(enabled);
  keepInFileBlock();
  followUpChange();
  resetFollowUp();
}

int ZTPreviewPlayerWrapper::audioDenoiseFilterType() const {
  return HasAudio(currentBlock_) ? currentBlock_->currentAudioDenoiseType() : audioDenoiseMode_;
}

void ZTPreviewPlayerWrapper::setAudioDenoiseFilterType(int type) {
  audioDenoiseMode_ = type;
  if (!HasAudio(currentBlock_)) return;
  currentBlock_->updateAudioDenoiseType(type);
  keepInFileBlock();
  followUpChange();
}

double ZTPreviewPlayerWrapper::audioDenoiseFilterThreshold() const {
  return HasAudio(currentBlock_) ? currentBlock_->currentAudioDenoiseThreshold() : audioDenoiseThreshold_;
}

void ZTPreviewPlayerWrapper::setAudioDenoiseFilterThreshold(double value) {
  audioDenoiseThreshold_ = value;
  if (!HasAudio(currentBlock_)) return;
  currentBlock_->updateAudioDenoiseThreshold(value);
  keepInFileBlock();
  followUpChange();
}

double ZTPreviewPlayerWrapper::audioDenoisePostFilterValue() const {
  return HasAudio(currentBlock_) ? currentBlock_->currentAudioDenoisePostFilter() : audioDenoiseFilterValue_;
}

void ZTPreviewPlayerWrapper::setAudioDenoisePostFilterValue(double value) {
  audioDenoiseFilterValue_ = value;
  if (!HasAudio(currentBlock_)) return;
  currentBlock_->updateAudioDenoisePostFilter(value);
  keepInFileBlock();
  followUpChange();
}

// Out-of-range types give an empty text and not the first name, unlike valueAtIndex, which falls
// back to entry 0.
QString ZTPreviewPlayerWrapper::audioDenoiseTypeName(int type) {
  return type >= 0 && type < DenoiserNames().size() ? DenoiserNames()[type] : QString("");
}

// ---- Colour edit -----------------------------------------------------------------------------

namespace {
// The cast checks nothing. The number has to pass ValidAdjustment first, or come from a loop
// bounded by kColorAdjustmentCount.
ZEBlockWrapper::ColorAdjustment Adjustment(int which) { return static_cast<ZEBlockWrapper::ColorAdjustment>(which); }
bool ValidAdjustment(int which) { return which >= 0 && which < ZEBlockWrapper::kColorAdjustmentCount; }
}  // namespace

double ZTPreviewPlayerWrapper::colorEditValue(int which) const {
  return currentBlock_ && ValidAdjustment(which) ? currentBlock_->colorValue(Adjustment(which)) : 0.0;
}

void ZTPreviewPlayerWrapper::setColorEditValue(int which, double value) {
  if (!currentBlock_ || !ValidAdjustment(which)) return;
  currentBlock_->setColorValue(Adjustment(which), value);
  keepInFileBlock();
  followUpChange();
  refreshScreen(2);
}

double ZTPreviewPlayerWrapper::colorEditMinValue(int which) const {
  return currentBlock_ && ValidAdjustment(which) ? currentBlock_->colorMinValue(Adjustment(which)) : -100.0;
}

double ZTPreviewPlayerWrapper::colorEditMaxValue(int which) const {
  return currentBlock_ && ValidAdjustment(which) ? currentBlock_->colorMaxValue(Adjustment(which)) : 100.0;
}

// No file, or a number that names no adjustment, counts as unchanged.
bool ZTPreviewPlayerWrapper::colorEditIsDefaultValue(int which) const {
  return currentBlock_ && ValidAdjustment(which) ? currentBlock_->colorIsDefaultValue(Adjustment(which)) : true;
}

void ZTPreviewPlayerWrapper::resetColorEditValue(int which) {
  if (!currentBlock_ || !ValidAdjustment(which)) return;
  currentBlock_->resetColor(Adjustment(which));
  keepInFileBlock();
  // A task being edited follows a reset as it follows any other change.
  followUpChange();
}

bool ZTPreviewPlayerWrapper::isColorEditEnabled() const { return currentBlock_ && currentBlock_->colorEditEnabled(); }

void ZTPreviewPlayerWrapper::setColorEditEnabled(bool enabled) {
  if (!currentBlock_) return;
  currentBlock_->setColorEditEnabled(enabled);
  keepInFileBlock();
  followUpChange();
  refreshScreen(2);
}

void ZTPreviewPlayerWrapper::resetColorEdit() {
  if (!currentBlock_) return;
  // The whole set is reset before anything is stored, so the file's settings are saved and an
  // edited task updated once and not for each adjustment.
  for (int i = 0; i < ZEBlockWrapper::kColorAdjustmentCount; ++i) currentBlock_->resetColor(Adjustment(i));
  keepInFileBlock();
  followUpChange();
}

bool ZTPreviewPlayerWrapper::colorEditIsModified() const { return currentBlock_ && currentBlock_->colorEditChanged(); }

// ---- Crop, rotation and flips ----------------------------------------------------------------

void ZTPreviewPlayerWrapper::rotateAction() {
  if (!currentBlock_) return;
  // The block receives the total angle and not the step: successive clicks pass 90, 180, 270 and
  // 360. The total is kept in this wrapper, as the flip states are.
  rotateAngle_ += 90;
  currentBlock_->updateCropRotate(rotateAngle_);
  applyFollowUp(true);
  resetFollowUp();
  refreshScreen(0);
}

void ZTPreviewPlayerWrapper::horizontalFlipAction() {
  if (!currentBlock_) return;
  horizontalFlipped_ = !horizontalFlipped_;
  currentBlock_->updateCropHorizontalFlip(horizontalFlipped_);
  applyFollowUp(true);
  resetFollowUp();
  refreshScreen(0);
}

void ZTPreviewPlayerWrapper::verticalFlipAction() {
  if (!currentBlock_) return;
  verticalFlipped_ = !verticalFlipped_;
  currentBlock_->updateCropVerticalFlip(verticalFlipped_);
  applyFollowUp(true);
  resetFollowUp();
  refreshScreen(0);
}

bool ZTPreviewPlayerWrapper::isFlipAndRotated() const { return currentBlock_ && currentBlock_->cropRotateFlipValueChanged(); }

void ZTPreviewPlayerWrapper::resetFlipAndRotate() {
  if (!currentBlock_) return;
  followUpChange();
  // These fields are the starting point for the next turn or flip, so they have to be cleared
  // along with the block. If the angle stayed at 180, the next rotation would jump to 270 instead
  // of 90.
  horizontalFlipped_ = false;
  verticalFlipped_ = false;
  rotateAngle_ = 0;
  currentBlock_->resetCropRotateFlip();
  applyFollowUp(false);
  resetFollowUp();
}

bool ZTPreviewPlayerWrapper::isCropEdited() const { return currentBlock_ && currentBlock_->cropRationValueChanged(); }

void ZTPreviewPlayerWrapper::resetCropRectInfo() {
  if (!currentBlock_) return;
  followUpChange();
  currentBlock_->resetCropInfo();
  applyFollowUp(false);
  resetFollowUp();
  refreshScreen(0);
}

bool ZTPreviewPlayerWrapper::currentResourceCropped() const {
  auto crop = currentBlock_ ? BlockEffect<ISimpleCropper>(currentBlock_->c_block()) : nullptr;
  auto rect = crop ? crop->GetRectSetting() : nullptr;
  if (!rect) return false;
  const PairF size = rect->GetValue(kZero).Size();
  // The rectangle is measured in fractions of the frame, so a size of 1 by 1 is the full picture.
  // A crop to the left half has the size 0.5 by 1 and counts as cropped; the position is not
  // considered.
  return size.x != ValueKey(1.0) || size.y != ValueKey(1.0);
}

void ZTPreviewPlayerWrapper::resetCropInfo() {
  if (currentBlock_) {
    currentBlock_->resetCropEdit();
    keepInFileBlock();
    followUpChange();
  }
  // Runs even without a current block, as does the viewport notice after it; only the reset of the
  // settings depends on one.
  resetFollowUp();
  if (delegate_) delegate_->playerPreviewViewPortDidChange();
}

QSizeF ZTPreviewPlayerWrapper::croppedVideoResolution() const {
  // The frame's own size while it is dragged: the picture is shown whole then.
  return currentBlock_ ? currentBlock_->cropFrameSize() : QSizeF(0, 0);
}

bool ZTPreviewPlayerWrapper::cropEnabled() const { return currentBlock_ && currentBlock_->currentEditEnabled(); }

void ZTPreviewPlayerWrapper::setCropEnabled(bool enabled) {
  if (!currentBlock_) return;
  // A crop being dragged is abandoned, not applied, before the switch changes, so the player is
  // not left in crop mode.
  if (inCropState_) finishEditCrop(false);
  currentBlock_->updateCropEditEnabled(enabled);
  keepInFileBlock();
  resetFollowUp();
}

int ZTPreviewPlayerWrapper::currentCropRatio() const { return currentBlock_ ? currentBlock_->currentCropRatio() : 0; }

void ZTPreviewPlayerWrapper::setCurrentCropRatio(int code) {
  if (!currentBlock_) return;
  currentBlock_->updateCropRatio(code);
  keepInFileBlock();
  followUpChange();
  refreshScreen(0);
}

QString ZTPreviewPlayerWrapper::displayOfCropRatio(int code) { return ZEBlockWrapper::displayOfCropRatio(code); }

bool ZTPreviewPlayerWrapper::isForceDeinterlace() const { return currentBlock_ && currentBlock_->currentForceDeinterlance(); }

void ZTPreviewPlayerWrapper::setForceDeinterlace(bool force) {
  if (!currentBlock_) return;
  currentBlock_->updateForceDeinterlance(force);
  keepInFileBlock();
  followUpChange();
  resetFollowUp();
}

void ZTPreviewPlayerWrapper::beginEditCrop() {
  if (!currentBlock_ || !player_) return;
  checkResetFlag();
  inCropState_ = true;
  // The crop is edited in mode 0. If the comparison was in mode 1, this is remembered so that
  // finishEditCrop can return to it, whether the crop is applied or not.
  if (getComparisonMode() == 1) {
    previewTwoWindowBeforeCrop_ = true;
    setComparisonMode(0);
  }
  player_->StartCrop();
  if (delegate_) delegate_->notifyEnterCropEditState(true);
  status(6, QString());
}

void ZTPreviewPlayerWrapper::finishEditCrop(bool apply) {
  if (!currentBlock_ || !player_) return;
  inCropState_ = false;
  // Has to come before the storing below, because the player passes on the dragged crop here. With
  // apply false, neither the file's settings nor the task is updated.
  player_->EndCrop(apply);
  if (apply) {
    keepInFileBlock();
    followUpChange();
  }
  resetFollowUp();
  if (apply) currentBlock_->refreshPrivateParams(true);
  std::weak_ptr<ZTPreviewPlayerWrapper*> weak = alive_;
  // The worker gets its own reference to the wrapper, so the block survives even if another file
  // is selected while the picture is being drawn.
  std::shared_ptr<ZEBlockWrapper> block = currentBlock_;
  ZTPreivewPlayerWrapperDelegate* delegate = delegate_;
  ZTStartOnPool(*QThreadPool::globalInstance(), [weak, block, delegate]() mutable {
    const QImage image = block->editedThumbnail();
    // The captured delegate is only tested for null on the worker. The notice itself is sent on
    // the main thread, through the delegate the wrapper has by then. A missing picture or delegate
    // leaves the node null, and nothing is reported.
    std::shared_ptr<ZTResourceVideoNode> node = image.isNull() || !delegate ? nullptr : block->node();
    // The wrapper is the main thread's, and this may be its last reference: it goes back there.
    ZTDispatchMainAsync([weak, node, image, block = std::move(block)] {
      if (!node) return;
      auto alive = weak.lock();
      if (alive && (*alive)->delegate_) (*alive)->delegate_->notifyResourceThumbnailDidChange(node, image);
    });
  });
  // The earlier comparison mode returns only after the crop has ended and the preview was reset.
  // Clearing the mark keeps a later crop, begun in another mode, from switching to this one.
  if (previewTwoWindowBeforeCrop_) {
    setComparisonMode(1);
    previewTwoWindowBeforeCrop_ = false;
  }
  if (delegate_) delegate_->notifyEnterCropEditState(false);
}

void ZTPreviewPlayerWrapper::requestCropEditedThumbnail() {
  if (!currentBlock_) return;
  // Draws the picture on the calling thread, unlike finishEditCrop, which hands the same work to
  // the thread pool.
  const QImage image = currentBlock_->editedThumbnail();
  if (!image.isNull() && delegate_) delegate_->notifyResourceThumbnailDidChange(currentBlock_->node(), image);
}

// ---- Tracks ----------------------------------------------------------------------------------

int ZTPreviewPlayerWrapper::numberOfVideoTracks() const {
  return currentBlock_ ? static_cast<int>(currentBlock_->videoStreamInfos().size()) : 0;
}

int ZTPreviewPlayerWrapper::numberOfAudioTracks() const {
  return currentBlock_ ? static_cast<int>(currentBlock_->audioStreamInfos().size()) : 0;
}

int ZTPreviewPlayerWrapper::currentVideoTrackIndex() const { return currentBlock_ ? currentBlock_->currentVideoStream() : 0; }
int ZTPreviewPlayerWrapper::currentAudioTrackIndex() const { return currentBlock_ ? currentBlock_->currentAudioStream() : 0; }

QString ZTPreviewPlayerWrapper::videoTrackNameAtIndex(int index) const {
  if (!currentBlock_) return QString();
  const QStringList list = currentBlock_->videoStreamInfos();
  return index >= 0 && index < list.size() ? list[index] : QString();
}

QString ZTPreviewPlayerWrapper::audioTrackNameAtIndex(int index) const {
  if (!currentBlock_) return QString();
  const QStringList list = currentBlock_->audioStreamInfos();
  return index >= 0 && index < list.size() ? list[index] : QString();
}

void ZTPreviewPlayerWrapper::selectVideoTrackAtIndex(int index) {
  if (!currentBlock_) return;
  currentBlock_->selectVideoStreamAtIndex(index);
  applyFollowUp(true);
  resetFollowUp();
}

void ZTPreviewPlayerWrapper::selectAudioTrackAtIndex(int index) {
  if (!currentBlock_) return;
  currentBlock_->selectAudioStreamAtIndex(index);
  applyFollowUp(true);
  resetFollowUp();
}

std::set<int> ZTPreviewPlayerWrapper::currentAudioSelectedIndexes() {
  if (!currentBlock_) return {};
  // This getter can write. While the block is still on its default selection, the current stream
  // is entered as an explicit choice, which also selects that track and resets the preview. An
  // absent stream is not entered.
  if (currentBlock_->isUsedDefaultIndexes() && currentBlock_->currentAudioStream() != kZTNotFound) {
    setAudioIndexSelected(currentBlock_->currentAudioStream());
  }
  return currentBlock_->getUsedIndexes().value_or(std::set<int>{});
}

void ZTPreviewPlayerWrapper::setAudioIndexSelected(int index) {
  if (!currentBlock_) return;
  std::set<int> used = currentBlock_->getUsedIndexes().value_or(std::set<int>{});
  // A track already in the set ends the call here, without storing anything or resetting the
  // preview.
  if (used.count(index)) return;
  used.insert(index);
  currentBlock_->setUsedIndexes(used);
  // The newly added track also becomes the current stream. With {0} chosen, adding 2 gives {0, 2}
  // and makes 2 the current one.
  selectAudioTrackAtIndex(index);
}

void ZTPreviewPlayerWrapper::setAudioIndexDeselected(int index) {
  if (!currentBlock_) return;
  std::set<int> used = currentBlock_->getUsedIndexes().value_or(std::set<int>{});
  // erase returns how many entries it removed, so 0 means the track was not chosen and there is
  // nothing to store.
  if (!used.erase(index)) return;
  currentBlock_->setUsedIndexes(used);
  keepInFileBlock();
}

void ZTPreviewPlayerWrapper::selectAllAudioIndex() {
  if (!currentBlock_) return;
  std::set<int> all;
  for (int i = 0; i < numberOfAudioTracks(); ++i) all.insert(i);
  currentBlock_->setUsedIndexes(all);
  keepInFileBlock();
  // A current stream is left as it is, so the preview needs no reset. Only when none is chosen, as
  // after deselectAllAudioIndex, is one picked and the preview set up again.
  if (currentBlock_->currentAudioStream() == kZTNotFound) {
    currentBlock_->selectBestAudioStream();
    resetFollowUp();
  }
}

void ZTPreviewPlayerWrapper::deselectAllAudioIndex() {
  if (!currentBlock_) return;
  currentBlock_->setUsedIndexes({});
  currentBlock_->selectEmptyAudioStream();
  keepInFileBlock();
  resetFollowUp();
}

void ZTPreviewPlayerWrapper::resetAudioTrackSelection() {
  if (!currentBlock_) return;
  // The set has to be emptied first, because setAudioIndexSelected returns early for a track
  // already in it and would then not select the track below.
  deselectAllAudioIndex();
  currentBlock_->resetAudioStreamSelection();
  // Read after the stream selection was reset, so it yields the restored track. If {1, 2} was
  // chosen and the reset returns to track 0, the set goes to empty and then to {0}.
  setAudioIndexSelected(currentAudioTrackIndex());
  keepInFileBlock();
  resetFollowUp();
}
