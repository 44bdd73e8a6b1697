#pragma once
// What the controller asks of its three extra controls beyond GLExtraCtrl: the guide-line,
// split-compare and viewport controls implement these.

#include <functional>

#include "OpenGL/GLController/GLCtrlBase.h"

class ReferenceLineSet;

class GLRefLineCtrl : public GLExtraCtrl {
 public:
  using ChangeCallback = std::function<void(ReferenceLineSet&)>;
  virtual void SetChangeCallback(ChangeCallback callback) = 0;
  virtual void SetUserLines(const ReferenceLineSet& lines) = 0;
};

class GLSplitCtrl : public GLExtraCtrl {
 public:
  virtual void ResetSplitPosition() = 0;
};

class GLViewportCtrl : public GLExtraCtrl {
 public:
  virtual void SetShown(bool shown) = 0;
  virtual void SetPanWithLeftButton(bool enabled) = 0;
  virtual void SetIntegerZoom(bool enabled) = 0;
  virtual bool IsIntegerZoom() const = 0;
};
