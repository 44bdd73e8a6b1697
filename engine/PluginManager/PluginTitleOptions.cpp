#include "PluginManager/PluginTitleOptions.h"

#include <rapidjson/document.h>

#include "PluginManager/PluginLoad.h"

namespace {

const rapidjson::Value* TitleMember(const rapidjson::Value& entry, const char* key) {
  if (!entry.IsObject()) return nullptr;
  auto member = entry.FindMember(key);
  return member != entry.MemberEnd() ? &member->value : nullptr;
}

// Each reader gives the member when it is present with the expected JSON type, else the default.
float ReadFloat(const rapidjson::Value& entry, const char* key, float fallback) {
  const rapidjson::Value* value = TitleMember(entry, key);
  return value != nullptr && value->IsNumber() ? static_cast<float>(value->GetDouble()) : fallback;
}
int32_t ReadInt(const rapidjson::Value& entry, const char* key, int32_t fallback) {
  const rapidjson::Value* value = TitleMember(entry, key);
  return value != nullptr && value->IsInt() ? value->GetInt() : fallback;
}
bool ReadBool(const rapidjson::Value& entry, const char* key, bool fallback) {
  const rapidjson::Value* value = TitleMember(entry, key);
  return value != nullptr && value->IsBool() ? value->GetBool() : fallback;
}
std::string ReadText(const rapidjson::Value& entry, const char* key, const std::string& fallback) {
  const rapidjson::Value* value = TitleMember(entry, key);
  return value != nullptr && value->IsString() ? std::string(value->GetString(), value->GetStringLength()) : fallback;
}
// An image of the folder's "entity" folder; a name that could lead elsewhere gives no image.
std::string ReadImage(const rapidjson::Value& entry, const std::string& folder) {
  std::string image = ReadText(entry, "image", std::string());
  if (image.empty() || !IsPluginFileName(image)) return std::string();
  return folder + "/entity/" + image;
}

class Writer {
 public:
  Writer(rapidjson::Value& object, rapidjson::Document& document) : object_(object), document_(document) {}
  Writer& Add(const char* key, const std::string& text) {
    object_.AddMember(
        rapidjson::StringRef(key),
        rapidjson::Value(text.c_str(), static_cast<rapidjson::SizeType>(text.size()), document_.GetAllocator()),
        document_.GetAllocator());
    return *this;
  }
  Writer& Add(const char* key, float number) {
    object_.AddMember(rapidjson::StringRef(key), static_cast<double>(number), document_.GetAllocator());
    return *this;
  }
  Writer& Add(const char* key, int32_t number) {
    object_.AddMember(rapidjson::StringRef(key), number, document_.GetAllocator());
    return *this;
  }
  Writer& Add(const char* key, bool flag) {
    object_.AddMember(rapidjson::StringRef(key), flag, document_.GetAllocator());
    return *this;
  }

 private:
  rapidjson::Value& object_;
  rapidjson::Document& document_;
};

}  // namespace

rapidjson::Value PluginOptionsTitleAttr::Serialize(rapidjson::Document& document) {
  rapidjson::Value object = PluginOptions::Serialize(document);
  Writer(object, document)
      .Add("dir", mDirection)
      .Add("align", mAlign)
      .Add("cs", mCharSpace)
      .Add("ls", mLineSpace)
      .Add("scalex", mScaleX)
      .Add("scaley", mScaleY)
      .Add("angle", mAngle)
      .Add("posx", mPosX)
      .Add("posy", mPosY)
      .Add("force", mForce)
      .Add("ismask", mIsMask);
  return object;
}

rapidjson::Value PluginOptionsTitleColors::Serialize(rapidjson::Document& document) {
  rapidjson::Value object = PluginOptions::Serialize(document);
  Writer(object, document)
      .Add("color", mColor)
      .Add("image", mImage)
      .Add("gradient", mGradient)
      .Add("ctype", mColorType)
      .Add("angle", mAngle)
      .Add("expand", mExpand)
      .Add("offx", mOffX)
      .Add("offy", mOffY)
      .Add("main", mMain);
  return object;
}

rapidjson::Value PluginOptionsTitleBorder::Serialize(rapidjson::Document& document) {
  rapidjson::Value object = PluginOptions::Serialize(document);
  Writer(object, document)
      .Add("color", mColor)
      .Add("size", mSize)
      .Add("offx", mOffX)
      .Add("offy", mOffY)
      .Add("enable", mEnable);
  return object;
}

rapidjson::Value PluginOptionsTitleShadow::Serialize(rapidjson::Document& document) {
  rapidjson::Value object = PluginOptions::Serialize(document);
  Writer(object, document)
      .Add("color", mColor)
      .Add("expand", mExpand)
      .Add("blur", mBlur)
      .Add("offx", mOffX)
      .Add("offy", mOffY)
      .Add("stype", mShadowType)
      .Add("enable", mEnable);
  return object;
}

rapidjson::Value PluginOptionsTitleBkgrd::Serialize(rapidjson::Document& document) {
  rapidjson::Value object = PluginOptions::Serialize(document);
  Writer(object, document)
      .Add("color", mColor)
      .Add("image", mImage)
      .Add("gradient", mGradient)
      .Add("ctype", mColorType)
      .Add("raduis", mRadius)
      .Add("angle", mAngle)
      .Add("scalex", mScaleX)
      .Add("scaley", mScaleY)
      .Add("offx", mOffX)
      .Add("offy", mOffY);
  return object;
}

void ReadOptionMembers(PluginOptionsTitleAttr& option, const rapidjson::Value& entry, const std::string&) {
  option.mDirection = ReadInt(entry, "dir", 0);
  option.mAlign = ReadInt(entry, "align", 0);
  option.mCharSpace = ReadInt(entry, "cs", 0);
  option.mLineSpace = ReadInt(entry, "ls", 0);
  option.mScaleX = ReadFloat(entry, "scalex", 1.0f);
  option.mScaleY = ReadFloat(entry, "scaley", 1.0f);
  option.mAngle = ReadFloat(entry, "angle", 0.0f);
  option.mPosX = ReadFloat(entry, "posx", 0.5f);
  option.mPosY = ReadFloat(entry, "posy", 0.5f);
  option.mForce = ReadBool(entry, "force", false);
  option.mIsMask = ReadBool(entry, "ismask", false);
  // Read last: one "scale" sets both.
  const rapidjson::Value* scale = TitleMember(entry, "scale");
  if (scale != nullptr && scale->IsNumber()) option.mScaleX = option.mScaleY = static_cast<float>(scale->GetDouble());
}

void ReadOptionMembers(PluginOptionsTitleColors& option, const rapidjson::Value& entry, const std::string& folder) {
  option.mColor = ReadText(entry, "color", "#FFFFFFFF");
  option.mImage = ReadImage(entry, folder);
  option.mGradient = ReadText(entry, "gradient", "[#FFFFFFFF-0.0x0.0,#FF111111-1.0x0.0]");
  option.mColorType = ReadInt(entry, "ctype", 0);
  option.mAngle = ReadFloat(entry, "angle", 0.0f);
  option.mExpand = ReadFloat(entry, "expand", 0.0f);
  option.mOffX = ReadFloat(entry, "offx", 0.5f);
  option.mOffY = ReadFloat(entry, "offy", 0.5f);
  option.mMain = ReadBool(entry, "main", false);
}

void ReadOptionMembers(PluginOptionsTitleBorder& option, const rapidjson::Value& entry, const std::string&) {
  option.mColor = ReadText(entry, "color", "#FFFFFFFF");
  option.mSize = ReadInt(entry, "size", 0);
  option.mOffX = ReadFloat(entry, "offx", 0.0f);
  option.mOffY = ReadFloat(entry, "offy", 0.0f);
  option.mEnable = ReadBool(entry, "enable", true);
}

void ReadOptionMembers(PluginOptionsTitleShadow& option, const rapidjson::Value& entry, const std::string&) {
  option.mColor = ReadText(entry, "color", "#FF000000");
  option.mExpand = ReadFloat(entry, "expand", 0.0f);
  option.mBlur = ReadFloat(entry, "blur", 0.0f);
  option.mOffX = ReadFloat(entry, "offx", 0.0f);
  option.mOffY = ReadFloat(entry, "offy", 0.0f);
  option.mShadowType = ReadInt(entry, "stype", 0);
  option.mEnable = ReadBool(entry, "enable", true);
}

void ReadOptionMembers(PluginOptionsTitleBkgrd& option, const rapidjson::Value& entry, const std::string& folder) {
  option.mColor = ReadText(entry, "color", "#FFFFFFFF");
  option.mImage = ReadImage(entry, folder);
  option.mGradient = ReadText(entry, "gradient", "[#FFFFFFFF-0.0x0.0,#FF111111-1.0x0.0]");
  option.mColorType = ReadInt(entry, "ctype", 0);
  option.mAngle = ReadFloat(entry, "angle", 0.0f);
  option.mRadius = ReadFloat(entry, "raduis", 0.0f);
  option.mScaleX = ReadFloat(entry, "scalex", 1.0f);
  option.mScaleY = ReadFloat(entry, "scaley", 1.0f);
  option.mOffX = ReadFloat(entry, "offx", 0.0f);
  option.mOffY = ReadFloat(entry, "offy", 0.0f);
  // Read last: one "scale" sets both.
  const rapidjson::Value* scale = TitleMember(entry, "scale");
  if (scale != nullptr && scale->IsNumber()) option.mScaleX = option.mScaleY = static_cast<float>(scale->GetDouble());
}
