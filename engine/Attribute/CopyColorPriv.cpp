/*
 * Fills title colours from a plug-in option by parsing its hex colour and its gradient text. The
 * pattern copy runs the colour copy on the same target first and then adds the picture.
 */
#include "Attribute/CopyColorPriv.h"

#include "PluginManager/PluginTitleOptions.h"
#include "TextEngine/ColorMarkup.h"
#include "plugin_base/GradientPoint.h"
#include "plugin_base/TitleColor.h"

void CopyColorPriv::Copy(TitleColor& target, const PluginOptionsTitleColors* option) {
  if (option == nullptr) return;
  target.color = brevanto::ParseColorHex(option->mColor.c_str());
  target.gradient = ParseGradientPoints(option->mGradient);
  target.angle = option->mAngle;
  target.ctype = option->mColorType;
}

void CopyPatternPriv::Copy(TitlePattern& target, const PluginOptionsTitleColors* option) {
  if (option == nullptr) return;
  CopyColorPriv::Copy(target, option);
  target.image = option->mImage;
}
