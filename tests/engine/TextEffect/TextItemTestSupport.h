/*
 * Makes a complete text item for a test with no real part behind it. MakeTitle registers a factory
 * for the part kinds, installs a small item root and returns a TextMainEffect, which finds its
 * item there by name and gets its parts from the factories. A test then sets public fields on the
 * parts, synchronises the item and reads back what the parts recorded. The factories, the root and
 * the draw log are process-wide and carry over from one test to the next, so install the root
 * before making an item and clear the log before drawing.
 */
#pragma once
// A text item root of the test's own and stand-in parts for the text item, so the item can be
// made, synchronised and drawn without the real part effects: base-info parts answer the values
// of their public fields, the other parts record their draws, and the characters stand-in fills
// the holder's glyph paths.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "PluginManager/PluginItemRoot.h"
#include "PluginManager/PluginItemTab.h"
#include "PluginManager/PluginOptions.h"
#include "PluginManager/PluginTitleOptions.h"
#include "TextEffect/TextRenderEffect.h"
#include "TextEffect/TextResource.h"
#include "engine/TextEffect/TextTestFonts.h"

namespace texttest {

// Names of the parts drawn, in order.
inline std::vector<std::string>& DrawLog() {
  // A static inside an inline function is one object for the whole program, so the parts and the
  // test see the same log. Nothing here empties it.
  static std::vector<std::string> log;
  return log;
}

// One class serves three kinds of base part, told apart by role. Getters and setters ignore the
// time, so a value set at one time is answered at all others.
class StandInBaseInfo : public TextChildEffect {
 public:
  // The cast gives the null the type Effect*, which a bare nullptr would leave to overload
  // resolution. The role pointer is kept as it is, so pass a string literal or something that
  // outlives the part.
  StandInBaseInfo(std::shared_ptr<EffectResource> r, const char* role) : TextChildEffect(std::move(r), (Effect*)nullptr), role(role) {}
  void initBaseInfo(PluginOptions* first, PluginOptions* colours, const std::string& item, const TimeKey& d) override {
    initFirst = first;
    initColours = colours;
    itemName = item;
    duration = d;
    // Gives the part one int setting at index 0, starting at 0, for the copy and JSON tests to
    // change and compare. It does not exist until this method has run.
    auto value = std::make_shared<EffectSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, d, 0, nullptr, nullptr, nullptr, this);
    value->SetBaseInfo(std::string("value-") + role, "", "");
    AddSetting(value);
  }
  TitleData CharsAtTime(const TimeKey&) override { return chars; }
  void SetCharsAtTime(const TitleData& c, const TimeKey&) override { chars = c; }
  std::string TexturePathAtTime(const TimeKey&) override { return texture; }
  TitleDirection DirectionAtTime(const TimeKey&) override { return TitleDirection(direction); }
  int AlignmentAtTime(const TimeKey&) override { return 0; }
  int CharSpaceAtTime(const TimeKey&) override { return 0; }
  int LineSpaceAtTime(const TimeKey&) override { return 0; }
  Scale ScaleAtTime(const TimeKey&) override { return scale; }
  ValueKey AngleAtTime(const TimeKey&) override { return ValueKey(angle); }
  ValueKey AnchorAngleAtTime(const TimeKey&) override { return ValueKey(0.0); }
  PairF PositionAtTime(const TimeKey&) override { return position; }
  PairF AnchorAtTime(const TimeKey&) override { return position; }
  PairF RotatedPositionAtTime(const TimeKey&, float) override { return position; }
  void SetScaleAtTime(const Scale& s, const TimeKey&) override { scale = s; }
  void SetAngleAtTime(const ValueKey& a, const TimeKey&) override { angle = a.ToFloat(); }
  void SetAnchorAngleAtTime(const ValueKey& a, const TimeKey&) override { anchorAngle = a.ToFloat(); }
  void SetPositionAndAnchorAtTime(const PairF& p, const PairF& a, const TimeKey&) override {
    position = p;
    anchor = a;
  }
  // Compares the text, since == on two const char pointers would compare addresses.
  bool isCharsPart() override { return std::string(role) == "chars"; }
  void draw(const TextDrawState&) override { DrawLog().push_back(role); }

  const char* role;
  // Both options are kept as plain pointers and not freed here. They stay null until initBaseInfo
  // runs.
  PluginOptions* initFirst = nullptr;
  PluginOptions* initColours = nullptr;
  std::string itemName;
  TimeKey duration;
  TitleData chars;
  std::string texture;
  int direction = 1;
  Scale scale{1.0f, 1.0f};
  float angle = 0;
  // Fractions of the view, so this is its centre. The y value counts upwards from the bottom: 0.9
  // lies a tenth below the top.
  PairF position{0.5, 0.5};
  PairF anchor{0.5, 0.5};
  float anchorAngle = 7;
};

// Colours, border, shadow and background stand-ins; the colours one fills the glyph paths with
// each glyph's colour, and follows the base characters when told.
class StandInPart : public TextChildEffect {
 public:
  StandInPart(std::shared_ptr<EffectResource> r, const char* role) : TextChildEffect(std::move(r), (Effect*)nullptr), role(role) {}
  void initSettings(PluginOptions* o, const TimeKey&, int n) override {
    option = o;
    ordinal = n;
  }
  bool followsBaseChars() override { return follows; }
  // The comma joins two assignments in one statement. The characters themselves are ignored; the
  // texture and the fact of the call are what tests look at.
  void applyBaseChars(const TitleData&, const std::string& texture) override { fedTexture = texture, fed = true; }
  bool isEnabled() override { return enabled; }
  void draw(const TextDrawState& state) override {
    // An ordinal of 0 or less is left off the name: the second colours part logs "colours2", the
    // background with ordinal 0 plain "background".
    DrawLog().push_back(role + std::string(ordinal > 0 ? std::to_string(ordinal) : ""));
    // The other roles stop after logging. A colours part goes on to paint unless the test clears
    // fill.
    if (std::string(role) != "colours" || !fill) return;
    ComposeItemMatrix({0, 0}, *state.holder);
    // PathEntities sets n through its reference; if it stays 0 the loop draws nothing.
    int n = 0;
    TextPathEntity* e = state.holder->PathEntities(n);
    for (int i = 0; i < n; ++i) {
      state.canvas->SetMatrix(state.holder->CanvasMatrix(e[i].matrix));
      canvas::Paint paint = MakeTextPaint();
      paint.colour = e[i].color;
      state.canvas->DrawPath(e[i].path, paint);
    }
    // Back to the identity, or the last glyph's matrix would still apply to the next part drawn on
    // this canvas.
    state.canvas->SetMatrix(canvas::Matrix());
  }

  const char* role;
  PluginOptions* option = nullptr;
  // Stays -1 until initSettings has run, which tells an untouched part from the background with
  // ordinal 0.
  int ordinal = -1;
  bool follows = false;
  bool fed = false;
  bool enabled = true;
  bool fill = true;
  std::string fedTexture;
};

// A later registration for the same kind takes the place of the earlier one; a test may call this
// first and then put in its own classes.
inline void RegisterStandIns() {
  auto base = [](const char* role) {
    return [role](std::shared_ptr<TextChildResource> r) -> std::shared_ptr<Effect> {
      return std::make_shared<StandInBaseInfo>(r, role);
    };
  };
  auto part = [](const char* role) {
    return [role](std::shared_ptr<TextChildResource> r) -> std::shared_ptr<Effect> {
      return std::make_shared<StandInPart>(r, role);
    };
  };
  SetTextChildFactory(TextChildKind::kBase, base("chars"));
  SetTextChildFactory(TextChildKind::kAttr, base("layout"));
  SetTextChildFactory(TextChildKind::kTrans, base("transform"));
  SetTextChildFactory(TextChildKind::kChar, part("colours"));
  SetTextChildFactory(TextChildKind::kBorder, part("border"));
  SetTextChildFactory(TextChildKind::kShadow, part("shadow"));
  SetTextChildFactory(TextChildKind::kBkgrd, part("background"));
}

// The caller takes over the returned object. The main flag has an effect for colours options and
// is ignored for the other types.
inline PluginOptions* NewOption(int32_t type, bool main = false) {
  PluginOptions* option = nullptr;
  switch (type) {
    case kOptionTitleAttr:
      option = new PluginOptionsTitleAttr();
      break;
    // The braces are needed: without them the later case labels would jump past the initialisation
    // of c, which C++ forbids.
    case kOptionTitleColors: {
      auto* c = new PluginOptionsTitleColors();
      c->mMain = main;
      option = c;
      break;
    }
    case kOptionTitleBorder:
      option = new PluginOptionsTitleBorder();
      break;
    case kOptionTitleShadow:
      option = new PluginOptionsTitleShadow();
      break;
    case kOptionTitleBkgrd:
      option = new PluginOptionsTitleBkgrd();
      break;
    default: {
      TextResItemLoader loader("en", "", "");
      // release() gives up the smart pointer's ownership, so this branch returns a plain pointer
      // like the others. The type must be one that AllocOption can make.
      option = loader.AllocOption(type).release();
      break;
    }
  }
  // Set after the switch so that the directly constructed options carry their type as well.
  option->mType = type;
  return option;
}

// A root with the items "title" (title, attributes, colours, main colours, border, colours,
// shadow, background options) and "bare" (none), set process-wide.
inline void InstallTestRoot() {
  RegisterStandIns();
  auto root = std::make_unique<PluginItemRoot>();
  auto* tab = new PluginItemTab();
  auto* title = new TextResItem();
  title->mName = "title";
  title->mUuid = "title-uuid";
  // The order decides the parts. The title and attribute options go to base parts; the six others
  // become parts 3 to 8: colours 1, colours 2 (the main one), border 1, colours 3, shadow 1,
  // background. With the three base parts that makes nine.
  for (auto [type, main] : std::vector<std::pair<int32_t, bool>>{{kOptionTitle, false},
                                                               {kOptionTitleAttr, false},
                                                               {kOptionTitleColors, false},
                                                               {kOptionTitleColors, true},
                                                               {kOptionTitleBorder, false},
                                                               {kOptionTitleColors, false},
                                                               {kOptionTitleShadow, false},
                                                               {kOptionTitleBkgrd, false}})
    title->mOptions.push_back(NewOption(type, main));
  auto* bare = new TextResItem();
  bare->mName = "bare";
  title->mTab = tab;
  bare->mTab = tab;
  tab->mItems = {title, bare};
  root->mTabs.push_back(tab);
  // The local root is empty after the move; to add items later, go through GetTextItemRoot.
  SetTextItemRoot(std::move(root));
}

// The name picks the item in the root, so it may also be one the root lacks. For "title" the uuid
// becomes "Text@title".
inline std::shared_ptr<TextResource> TitleResource(const std::string& item = "title") {
  auto resource = std::make_shared<TextResource>();
  resource->SetItemName(item);
  resource->SetUUID("Text@" + item);
  return resource;
}

// Installs a fresh root on each call. Further items made directly in a test, such as "bare", rely
// on the root from this call.
inline std::shared_ptr<TextMainEffect> MakeTitle(const std::string& item = "title") {
  InstallTestRoot();
  return std::make_shared<TextMainEffect>(TitleResource(item), nullptr, TimeKey(4000.0));
}

// An index past the end throws from at(), while a part of another class comes back as null, so
// check the pointer when the class is in question.
template <typename T>
std::shared_ptr<T> Part(const std::shared_ptr<TextMainEffect>& item, size_t i) {
  return std::dynamic_pointer_cast<T>(item->GetChildren().at(i));
}

}  // namespace texttest
