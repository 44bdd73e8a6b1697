#pragma once
// The edit operations that join the shape control with the shape effect it edits: points read
// and written at the player time, one continuous edit per drag (one undo step), the reset of
// the control's interaction state and the handle hit test. The control (a GLCtrlBase) owns an
// instance and its interaction state; the edited effect is the control's effect when it is a
// TextShapeEffect, and every operation that needs one does nothing otherwise.
//
// Threads: those of the control (the controller's event thread, under its lock).

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include "Base/PairF.h"
#include "Base/TimeKey.h"
#include "Base/ValueKey.h"

class GLCtrlBase;
class TextShapeEffect;

// The interaction fields the edits reset.
struct ShapeCtrlInteraction {
  bool pressed = false;
  bool moved = false;
  bool editing = false;
  int32_t hoverRadius = 100;
  int32_t selected = -1;  // the point under edit, -1 none
  glm::vec2 pressPoint{0, 0};
  glm::vec2 lastPoint{0, 0};
  int32_t hitPart = 0;
  float dragLength = 0;
  std::vector<glm::vec2> trail;
};

class TextShapeCtrlEdits {
 public:
  explicit TextShapeCtrlEdits(GLCtrlBase& control) : control_(control) {}

  static float HandleRadius(float viewScale);
  // |p - cursor| < HandleRadius(viewScale) / min(width, height).
  static bool HitsPoint(glm::vec2 p, glm::vec2 cursor, const ValueKey& width, const ValueKey& height, float viewScale);

  TimeKey CurrentTime();
  void ReadPoints(std::vector<glm::vec2>& out, const TimeKey& time);
  void WritePoints(const std::vector<glm::vec2>& points, const TimeKey& time);
  void BeginEdit(const TimeKey& time);
  // Pushes the edit's undo command; without one, writes the edited points directly.
  void EndEdit(const TimeKey& time, const std::vector<glm::vec2>& edited);
  static void ResetInteraction(ShapeCtrlInteraction& state);
  // Working points from the effect at the player time, copied into the edited list; the
  // control recomputes its geometry afterwards.
  void ReloadPoints(std::vector<glm::vec2>& working, std::vector<glm::vec2>& edited, ShapeCtrlInteraction& state);

 private:
  std::shared_ptr<TextShapeEffect> Shape();
  GLCtrlBase& control_;
};
