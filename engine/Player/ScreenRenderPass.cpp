// The drawing a screen does for one task on its own thread: the picture placed by the viewport,
// a missing result shown dimmed, the split view composed, pixel lines at high zoom, the
// transparency grid, the controls on top, the mapping to the display's range in HDR, and the
// blit into the view. Playback in SDR skips the view-sized pictures and draws into the view in
// one pass of the GL pipeline: each view-sized pass costs a full frame of fill on a software
// GL, and each wait between passes costs more than the fill.

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <opencv2/core/mat.hpp>

#include "Attribute/UniversalInfo.h"
#include "Base/CConfigurations.h"
#include "Base/HostServices.h"
#include "Decoder/CVFrame.h"
#include "Decoder/ColorParameterPresets.h"
#include "Decoder/HostImage.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLController/GLController.h"
#include "OpenGL/GLController/GLViewportCtrl.h"
#include "OpenGL/GLController/SplitEffect.h"
#include "OpenGL/GLDevice/DisplayHDR.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GLPainter/CanvasInfo.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/ImagePixelFormat.h"
#include "OpenGL/PlayerColorF.h"
#include "OpenGL/Texture2D.h"
#include "Player/ScreenRenderer.h"
#include "plugin_base/EffectSetting.h"

namespace {


const PlayerColorF& BackgroundColour() {
  static const PlayerColorF colour = ColorFromHexString("#141517", 1.0f);
  return colour;
}

struct GridColours {
  std::array<float, 4> first;
  std::array<float, 4> second;
};

const std::array<GridColours, 3>& GridTable() {
  static const std::array<GridColours, 3> table = [] {
    const char* const hex[3][2] = {{"#ffffff", "#cdcdcd"}, {"#999999", "#666666"}, {"#323232", "#666666"}};
    std::array<GridColours, 3> rows{};
    for (size_t i = 0; i < rows.size(); ++i) {
      const PlayerColorF a = ColorFromHexString(hex[i][0], 1.0f);
      const PlayerColorF b = ColorFromHexString(hex[i][1], 1.0f);
      rows[i] = {{a.r, a.g, a.b, a.a}, {b.r, b.g, b.b, b.a}};
    }
    return rows;
  }();
  return table;
}

// The user's configuration is outside input: the size index maps onto three sizes and the
// colour index is clamped onto the table.
void DrawTransparencyGrid(GLPainter* painter, const PairF& centre, const PairF& size) {
  CConfigurations* configuration = GetConfiguration();
  const int sizeIndex = configuration ? configuration->GetInt("GridSizeIndex", 1) : 1;
  const int cell = sizeIndex == 0 ? 4 : sizeIndex == 2 ? 16 : 8;
  const int colourIndex = std::clamp(configuration ? configuration->GetInt("GridColorIndex", 0) : 0, 0, 2);
  const GridColours& colours = GridTable()[static_cast<size_t>(colourIndex)];
  painter->DrawAlphaGrid2(centre, size, cell, colours.first.data(), colours.second.data());
}

// The first view column of the split's second picture: the split pass takes the second where
// the pixel centre's x, as a fraction of the width, is at or past the line.
int SplitColumn(float splitX, int width) {
  auto second = [&](int column) {
    return (static_cast<float>(column) + 0.5f) / static_cast<float>(width) >= splitX;
  };
  int column = std::clamp(static_cast<int>(std::ceil(static_cast<double>(splitX) * width - 0.5)), 0, width);
  while (column > 0 && second(column - 1)) --column;
  while (column < width && !second(column)) ++column;
  return column;
}

}  // namespace

void ScreenRenderer::RenderScreen(GLDevice* device, bool hdrOn) {
  const std::shared_ptr<Task> task = currentTask_;
  GLDevice* target = device;
  {
    std::lock_guard<std::recursive_mutex> guard(stateLock_);
    if (hdrOn && hdrDevice_) target = hdrDevice_;
  }
  GLEnvironment binding(device);
  const PlayerColorF& background = BackgroundColour();

  if (task->clear) {
    task->sourceFrame.reset();
    task->resultFrame.reset();
  }
  std::shared_ptr<VideoFrame> source =
      task->sourceFrame ? VideoFrame::FromMediaFrame(device, task->sourceFrame, true) : nullptr;
  std::shared_ptr<VideoFrame> result =
      task->resultFrame ? VideoFrame::FromMediaFrame(device, task->resultFrame, true) : nullptr;
  if (source && !source->HasTexture()) source.reset();
  if (result && !result->HasTexture()) result.reset();

  GLPainter* painter = device->Painter();
  if (!painter) return;
  FrameBufferObject* fbo = painter->FBO();
  const PairF viewSize(target->ViewWidth(), target->ViewHeight());
  if (viewSize.x.Value() < 1.0 || viewSize.y.Value() < 1.0) {
    // Nothing can be shown in a view without area; a waiting screenshot still gets its answer.
    CaptureScreenshot(device, nullptr);
    return;
  }
  const int canvasFormat = hdrOn ? PIXEL_FORMAT_RGBA_HALF : PIXEL_FORMAT_RGBA;

  viewport_.SetViewSize(viewSize);
  // The accepted crop's first frame can be drawn after the crop is being edited again (the
  // frame was queued before "Adjust Crop"): the edit then shows the whole picture fitted, and the
  // frame's size is the whole picture's, not the cut-out's.
  if (task->cropRect && !task->cropEditing) {
    viewport_.ApplyCrop(task->frameSize);
  } else {
    viewport_.SetSource(task->sourceKey, task->cropEditing, task->frameSize, false);
  }
  task->cropRect.reset();  // a redraw of this task must not move the picture again
  PairF centre, size;
  const ValueKey scale = viewport_.GetPlacement(centre, size);

  // The picture in the screen canvas's format: in HDR, converted towards the screen.
  auto toScreenCanvas = [&](std::shared_ptr<VideoFrame> frame, ColorParameter* colours) {
    if (!hdrOn || !frame || !frame->HasTexture()) return frame;
    if (frame->Texture()->PixelFormat() == PIXEL_FORMAT_RGBA_HALF) return frame;
    std::shared_ptr<VideoFrame> converted = device->GetTempFrame(frame->Size(), PIXEL_FORMAT_RGBA_HALF);
    if (!converted || !fbo->Bind(converted)) return frame;
    painter->ConvertToScreen(frame->Texture(), nullptr, colours);
    fbo->Unbind(true);
    return converted;
  };
  const CanvasInfo canvas(viewSize, 1.0);
  // A view-sized picture with the frame placed by the viewport; null when it cannot be made.
  auto placeInView = [&](const std::shared_ptr<VideoFrame>& frame, bool smooth) -> std::shared_ptr<VideoFrame> {
    std::shared_ptr<VideoFrame> placed = device->GetTempFrame(viewSize, canvasFormat);
    if (!placed || !fbo->AttachAndClear(placed->Texture())) return nullptr;
    if (frame && frame->HasTexture()) painter->RenderTextureMatrix(frame->Texture(), centre, size, 0.0, canvas, 1.0, smooth);
    fbo->Unbind(true);
    return placed;
  };

  std::shared_ptr<VideoFrame> shown = result;
  auto split = std::dynamic_pointer_cast<SplitEffect>(splitEffect_);
  const bool splitEnabled = split && split->IsEnabled(kTimeZero);
  const int splitMode = splitEnabled ? split->GetModeSetting()->GetValue(kTimeZero) : kSplitCompare;
  const bool missingResult =
      source && task->resultScreen && !task->resultFrame && splitEnabled && splitMode != kSplitFirst;
  auto* viewportCtrl = dynamic_cast<GLViewportCtrl*>(controller_->GetViewportCtrl());
  const bool filter = !viewportCtrl || !viewportCtrl->IsPixelZoom();
  const bool compose = splitEnabled && splitMode == kSplitCompare;

  // The common case, playback in SDR, is drawn straight into the view: each picture placed
  // with the split line as its scissor, blended over the background, the controls on top. The
  // view-sized pictures below are for what needs them: HDR, the grid, pixel lines, screenshots
  // and views drawn upside down.
  bool wantsScreenshot = false;
  Lock();
  wantsScreenshot = task->screenshot != nullptr;
  UnlockAndNotify();
  const bool pixelLines = compose && scale >= 10.0;
  if (!hdrOn && target == device && !target->NeedsVerticalFlip() && !wantsScreenshot && !task->showGrid &&
      !pixelLines && (!compose || source)) {
    const unsigned int viewFramebuffer = target->CurrentDrawFBO();
    if (viewFramebuffer == 0) return;
    std::shared_ptr<VideoFrame> second = result ? result : source;
    const float secondAlpha = missingResult ? 0.5f : 1.0f;
    fbo->BindExternal(viewFramebuffer, viewSize, background);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    bool drawn = false;
    if (compose) {
      const int width = viewSize.x.ToInt(), height = viewSize.y.ToInt();
      const int line = SplitColumn(split->GetSplitXSetting()->GetValue(kTimeZero).ToFloat(), width);
      glEnable(GL_SCISSOR_TEST);
      if (line > 0) {
        glScissor(0, 0, line, height);
        drawn |= painter->RenderTextureMatrix(source->Texture(), centre, size, 0.0, canvas, 1.0, filter);
      }
      if (line < width && second) {
        glScissor(line, 0, width - line, height);
        drawn |= painter->RenderTextureMatrix(second->Texture(), centre, size, 0.0, canvas, secondAlpha, filter);
      }
      glDisable(GL_SCISSOR_TEST);
    } else if (second) {
      drawn = painter->RenderTextureMatrix(second->Texture(), centre, size, 0.0, canvas, secondAlpha, true);
    }
    glDisable(GL_BLEND);
    if (drawn && controller_->IsEnabled()) {
      painter->InitSkia(fbo);
      controller_->Draw(kTimeZero);
      painter->ReleaseSurface();
    }
    fbo->Unbind(false);
    glFinish();
    target->Flush();
    return;
  }

  if (missingResult) {
    // No result yet: the source at half opacity says so.
    std::shared_ptr<VideoFrame> dimmed = device->GetTempFrame(source->Size(), PIXEL_FORMAT_RGBA);
    if (dimmed && fbo->Bind(dimmed)) {
      painter->RenderTransparent(source->Texture()->TextureId(0), 0.5f);
      fbo->Unbind(true);
      shown = dimmed;
    }
  }
  if (!shown) shown = source;

  if (compose) {
    if (source) {
      std::shared_ptr<VideoFrame> left = placeInView(toScreenCanvas(source, nullptr), filter);
      std::shared_ptr<VideoFrame> right = placeInView(toScreenCanvas(shown, nullptr), filter);
      if (right && pixelLines) {
        std::shared_ptr<VideoFrame> lined = device->GetTempFrame(viewSize, canvasFormat);
        if (lined && fbo->Bind(lined)) {
          painter->DrawPixelLine(right->Texture(), centre, size, scale);
          fbo->Unbind(true);
          right = lined;
        }
      }
      if (right && task->showGrid && fbo->Attach(right->Texture(), false)) {
        DrawTransparencyGrid(painter, centre, size);
        fbo->Unbind(true);
      }
      if (left && right) {
        auto info = std::make_shared<UniversalInfo>(device, viewSize);
        shown = split->Render(info, {left, right});
      }
    }
  } else if (shown) {
    shown = placeInView(toScreenCanvas(shown, nullptr), true);
  }

  if (shown && shown->HasTexture()) {
    std::shared_ptr<VideoFrame> layer = hdrOn ? device->GetTempFrame(viewSize, PIXEL_FORMAT_RGBA) : shown;
    if (layer && fbo->Attach(layer->Texture(), hdrOn)) {
      if (controller_->IsEnabled()) {
        painter->InitSkia(fbo);
        controller_->Draw(kTimeZero);
        painter->ReleaseSurface();
      }
      fbo->Unbind(true);
      if (hdrOn) {
        layer = toScreenCanvas(layer, ColorParameterSRGB::Instance());
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if (fbo->AttachShared(shown, false)) {
          painter->DrawTexture(layer->Texture(), false);
          fbo->Unbind(true);
        }
        glDisable(GL_BLEND);
      }
    }
  }

  std::shared_ptr<VideoFrame> backgroundPicture;
  if (hdrOn) {
    backgroundPicture = device->GetTempFrame(viewSize, PIXEL_FORMAT_RGBA);
    if (backgroundPicture && fbo->AttachAndDetach(backgroundPicture, background)) {
      backgroundPicture = toScreenCanvas(backgroundPicture, ColorParameterSRGB::Instance());
    } else {
      backgroundPicture.reset();
    }
  }

  if (hdrOn && shown && shown->HasTexture()) {
    if (!screenColour_) {
      screenColour_ = std::make_unique<ColorParameterScreen>();
      const float headroom =
          environment_.displayHeadroom ? environment_.displayHeadroom() : DisplayLuminanceRange().first;
      screenColour_->SetDisplayLuminance(headroom * 100.0f, 100.0f);
    }
    std::shared_ptr<VideoFrame> wide = device->GetTempFrame(viewSize, PIXEL_FORMAT_RGBA_HALF);
    if (wide && fbo->Bind(wide)) {
      painter->NormalizeToRGBA(shown->Texture(), nullptr, ColorParameterBT2020::Instance(), nullptr);
      fbo->Unbind(true);
      if (fbo->Bind(shown)) {
        painter->NormalizeToRGBA(wide->Texture(), ColorParameterBT2020::Instance(), screenColour_.get(), nullptr);
        fbo->Unbind(true);
      }
    }
    glFlush();
  }

  // The target view's context may be another one than the drawing context: all drawing must be
  // complete before it samples the pictures, and it draws with its own painter (vertex arrays
  // are not shared between contexts). The view is held through a binding rather than
  // LockContext, whose unlock leaves no context current for the rest of the pass.
  std::unique_ptr<GLEnvironment> targetBinding;
  if (target != device) {
    glFinish();
    targetBinding = std::make_unique<GLEnvironment>(target);
  }
  const unsigned int viewFramebuffer = target->CurrentDrawFBO();
  GLPainter* blitPainter = target->Painter();
  if (blitPainter && viewFramebuffer != 0) {
    glBindFramebuffer(GL_FRAMEBUFFER, viewFramebuffer);
    glViewport(0, 0, viewSize.x.ToInt(), viewSize.y.ToInt());
    glClearColor(background.r, background.g, background.b, background.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (backgroundPicture) blitPainter->DrawTexture(backgroundPicture->Texture(), false);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (shown && shown->HasTexture()) blitPainter->RenderTransform(shown->Texture(), false, target->NeedsVerticalFlip(), 0);
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glFinish();
  }
  targetBinding.reset();

  CaptureScreenshot(device, shown);
  target->Flush();
}

void ScreenRenderer::CaptureScreenshot(GLDevice* device, const std::shared_ptr<VideoFrame>& frame) {
  std::shared_ptr<HostImage> screenshot;
  Lock();
  screenshot = currentTask_ ? currentTask_->screenshot : nullptr;
  if (currentTask_) currentTask_->screenshot.reset();  // answered once; a redraw asks again
  UnlockAndNotify();
  if (!screenshot) return;
  if (frame && frame->HasTexture()) {
    std::shared_ptr<CVFrame> host = CVFrame::Download(device, frame);
    std::shared_ptr<cv::Mat> image = host ? host->GetMat() : nullptr;
    if (image && (image->channels() == 3 || image->channels() == 4)) {
      screenshot->SetImage(image);
      return;
    }
  }
  screenshot->Reset(false);
}
