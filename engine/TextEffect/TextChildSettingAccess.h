#pragma once
// Typed access to a text part's settings by their position in its settings list, at a time.
// An index outside the list, or a setting of another value type than the one asked for, is
// logged at INFO ("text:[index,size]message") and answered with the type's neutral value (a
// read), no change (a write) or null (a setting fetch); nothing is thrown.
//
// Threads: no lock of its own; each setting guards its value. The list itself changes only
// while a part declares its settings.

#include <cstddef>
#include <memory>
#include <string>

#include "Attribute/Effect.h"
#include "Base/TimeKey.h"
#include "TextEffect/TextRenderEffect.h"
#include "plugin_base/EffectSetting.h"


template <typename T>
std::shared_ptr<EffectSetting<T>> getSettingObject(Effect& effect, int index) {
  const auto settings = effect.GetSettings();
  if (static_cast<size_t>(static_cast<unsigned>(index)) >= settings.size()) {
    TextLog(&effect, index, settings.size(), "get_object out of range.");
    return nullptr;
  }
  return std::dynamic_pointer_cast<EffectSetting<T>>(settings[static_cast<size_t>(index)]);
}

// A default-constructed T is each type's neutral answer: 0, false, (0, 0), empty text with lbl
// on, the default resource and segments, colour kind 0, opaque black for ColorValue.
template <typename T>
T getSettingValueAtTime(Effect& effect, const TimeKey& time, int index) {
  const auto settings = effect.GetSettings();
  if (static_cast<size_t>(static_cast<unsigned>(index)) >= settings.size()) {
    TextLog(&effect, index, settings.size(), "get_value out of range.");
    return T{};
  }
  auto typed = std::dynamic_pointer_cast<EffectSetting<T>>(settings[static_cast<size_t>(index)]);
  if (!typed) {
    TextLog(&effect, index, settings.size(), "get_value of another type.");
    return T{};
  }
  return typed->GetValue(time);
}

template <typename T>
void setSettingValueAtTime(Effect& effect, const T& value, const TimeKey& time, int index) {
  const auto settings = effect.GetSettings();
  if (static_cast<size_t>(static_cast<unsigned>(index)) >= settings.size()) {
    TextLog(&effect, index, settings.size(), "set_value out of range.");
    return;
  }
  auto typed = std::dynamic_pointer_cast<EffectSetting<T>>(settings[static_cast<size_t>(index)]);
  if (!typed) {
    TextLog(&effect, index, settings.size(), "set_value of another type.");
    return;
  }
  typed->SetValue(time, value);
}
