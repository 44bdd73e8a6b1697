/*
 * Carries a drag of shape points between the on-screen control and the effect. Points travel in
 * normalised coordinates, since they are read for a 1 x 1 area. BeginEdit opens the edit,
 * WritePoints changes the shape in between and EndEdit closes it, so the two must be paired around
 * a drag.
 */
#include "TextEffect/TextShapeCtrlEdits.h"

#include <algorithm>
#include <cmath>

#include "Attribute/VideoEffect.h"
#include "OpenGL/GLController/GLCtrlBase.h"
#include "TextEffect/TextShapeEffect.h"

float TextShapeCtrlEdits::HandleRadius(float viewScale) { return static_cast<float>(6.5 * static_cast<double>(viewScale)); }

// Points are normalised, so the handle radius is divided by the shorter side: at scale 1 and side
// 650 the limit is 6.5 / 650 = 0.01. A zero, negative or NaN side hits nothing.
bool TextShapeCtrlEdits::HitsPoint(glm::vec2 p, glm::vec2 cursor, const ValueKey& width, const ValueKey& height,
                                   float viewScale) {
  const double side = std::min(width.Value(), height.Value());
  if (!(side > 0)) return false;
  const double distance = std::hypot(double(p.x) - cursor.x, double(p.y) - cursor.y);
  return distance < HandleRadius(viewScale) / side;
}

std::shared_ptr<TextShapeEffect> TextShapeCtrlEdits::Shape() {
  return std::dynamic_pointer_cast<TextShapeEffect>(control_.GetEffect());
}

TimeKey TextShapeCtrlEdits::CurrentTime() { return TimeKey(control_.GetCurrentTime(control_.GetBlock(), 1).Value()); }

void TextShapeCtrlEdits::ReadPoints(std::vector<glm::vec2>& out, const TimeKey& time) {
  if (auto shape = Shape()) shape->PointsAt(out, {1, 1}, time);
}

void TextShapeCtrlEdits::WritePoints(const std::vector<glm::vec2>& points, const TimeKey& time) {
  if (auto shape = Shape()) shape->SetPointsAt(points, time);
}

void TextShapeCtrlEdits::BeginEdit(const TimeKey&) {
  if (auto shape = Shape()) shape->beginControlEdit();
}

void TextShapeCtrlEdits::EndEdit(const TimeKey& time, const std::vector<glm::vec2>& edited) {
  auto shape = Shape();
  if (!shape) return;
  if (auto command = shape->endControlEdit(true)) {
    control_.PushCommand(command);
  } else {
    WritePoints(edited, time);
  }
}

void TextShapeCtrlEdits::ResetInteraction(ShapeCtrlInteraction& s) { s = ShapeCtrlInteraction(); }

void TextShapeCtrlEdits::ReloadPoints(std::vector<glm::vec2>& working, std::vector<glm::vec2>& edited,
                                      ShapeCtrlInteraction& state) {
  ReadPoints(working, CurrentTime());
  // When the effect is no text shape, ReadPoints leaves working as it was, and those same points
  // are copied here.
  edited = working;
  state.dragLength = 0;
}
