/*
 * Connects the child kinds of a text item to the effect classes that serve them, and instantiates
 * the preset code for those classes.
 */
#include "TextEffect/TextPartEffects.h"

#include <memory>

#include "TextEffect/TextBaseInfoEffect.h"
#include "TextEffect/TextBkgrdEffect.h"
#include "TextEffect/TextBorderEffect.h"
#include "TextEffect/TextCharEffect.h"
#include "TextEffect/TextResource.h"
#include "TextEffect/TextShadowEffect.h"

namespace {

template <typename E>
TextChildFactory Maker() {
  // The cast gives the null a type; a bare nullptr would be ambiguous for a class like
  // TextHolderEffect, which also has a MediaAttribute pointer constructor.
  return [](std::shared_ptr<TextChildResource> resource) -> std::shared_ptr<Effect> {
    return std::make_shared<E>(std::move(resource), static_cast<Effect*>(nullptr));
  };
}

}  // namespace

// The header declares this instantiation extern, so the code has to be emitted here, where the
// headers of the five part classes are included.
template struct TextPresetApplier<TextBaseInfoEffect, TextCharEffect, TextBorderEffect, TextShadowEffect,
                                  TextBkgrdEffect>;

void RegisterTextPartEffects() {
  // The base, attribute and transform kinds share one class.
  SetTextChildFactory(TextChildKind::kBase, Maker<TextBaseInfoEffect>());
  SetTextChildFactory(TextChildKind::kAttr, Maker<TextBaseInfoEffect>());
  SetTextChildFactory(TextChildKind::kTrans, Maker<TextBaseInfoEffect>());
  SetTextChildFactory(TextChildKind::kChar, Maker<TextCharEffect>());
  SetTextChildFactory(TextChildKind::kBorder, Maker<TextBorderEffect>());
  SetTextChildFactory(TextChildKind::kShadow, Maker<TextShadowEffect>());
  SetTextChildFactory(TextChildKind::kBkgrd, Maker<TextBkgrdEffect>());
}
