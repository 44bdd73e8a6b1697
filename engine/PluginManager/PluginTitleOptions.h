#pragma once
// The option kinds that describe the parts of a title style: layout attributes, fill colours,
// border, shadow and background (kind indices 6 to 10). Colours and gradients are kept as the
// texts they were read as ("#AARRGGBB", "[#AARRGGBB-0.0x0.0,...]"); the title settings parse them.
// Every field is set by the reader: an absent member takes the default shown.

#include <cstdint>
#include <string>

#include "PluginManager/PluginOptions.h"

class PluginOptionsTitleAttr : public PluginOptions {
 public:
  rapidjson::Value Serialize(rapidjson::Document& document) override;
  int32_t mDirection = 0;  // "dir"
  int32_t mAlign = 0;      // "align"
  int32_t mCharSpace = 0;  // "cs"
  int32_t mLineSpace = 0;  // "ls"
  float mScaleX = 1.0f;    // "scalex"; a "scale" member sets both scales
  float mScaleY = 1.0f;    // "scaley"
  float mAngle = 0.0f;
  float mPosX = 0.5f;
  float mPosY = 0.5f;
  bool mForce = false;
  bool mIsMask = false;  // "ismask"
};

class PluginOptionsTitleColors : public PluginOptions {
 public:
  rapidjson::Value Serialize(rapidjson::Document& document) override;
  std::string mColor = "#FFFFFFFF";
  std::string mImage;  // absolute, inside the folder's "entity" folder
  std::string mGradient = "[#FFFFFFFF-0.0x0.0,#FF111111-1.0x0.0]";
  int32_t mColorType = 0;  // "ctype"
  float mAngle = 0.0f;
  float mExpand = 0.0f;
  float mOffX = 0.5f;
  float mOffY = 0.5f;
  bool mMain = false;
};

class PluginOptionsTitleBorder : public PluginOptions {
 public:
  rapidjson::Value Serialize(rapidjson::Document& document) override;
  std::string mColor = "#FFFFFFFF";
  int32_t mSize = 0;
  float mOffX = 0.0f;
  float mOffY = 0.0f;
  bool mEnable = true;
};

class PluginOptionsTitleShadow : public PluginOptions {
 public:
  rapidjson::Value Serialize(rapidjson::Document& document) override;
  std::string mColor = "#FF000000";
  float mExpand = 0.0f;
  float mBlur = 0.0f;
  float mOffX = 0.0f;
  float mOffY = 0.0f;
  int32_t mShadowType = 0;  // "stype"
  bool mEnable = true;
};

class PluginOptionsTitleBkgrd : public PluginOptions {
 public:
  rapidjson::Value Serialize(rapidjson::Document& document) override;
  std::string mColor = "#FFFFFFFF";
  std::string mImage;  // absolute, inside the folder's "entity" folder
  std::string mGradient = "[#FFFFFFFF-0.0x0.0,#FF111111-1.0x0.0]";
  int32_t mColorType = 0;  // "ctype"
  float mAngle = 0.0f;
  float mRadius = 0.0f;  // "raduis", spelled so in both forms
  float mScaleX = 1.0f;  // a "scale" member sets both scales
  float mScaleY = 1.0f;
  float mOffX = 0.0f;
  float mOffY = 0.0f;
};

void ReadOptionMembers(PluginOptionsTitleAttr& option, const rapidjson::Value& entry, const std::string& folder);
void ReadOptionMembers(PluginOptionsTitleColors& option, const rapidjson::Value& entry, const std::string& folder);
void ReadOptionMembers(PluginOptionsTitleBorder& option, const rapidjson::Value& entry, const std::string& folder);
void ReadOptionMembers(PluginOptionsTitleShadow& option, const rapidjson::Value& entry, const std::string& folder);
void ReadOptionMembers(PluginOptionsTitleBkgrd& option, const rapidjson::Value& entry, const std::string& folder);
