/*
 * Renders effects built from GLSL bodies and compares the pixels read back with pictures worked
 * out on the CPU. Built-in effects take their body from a file in the temporary folder, while user
 * effects carry it as text in their last setting. Each group is tried with bodies that build and
 * bodies that do not, so the fallbacks are checked along with the drawing. The last test moves a
 * user effect through a folder on disk and back, and feeds the loader folders it has to refuse.
 */
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BlockEffectTestSupport.h"
#include "Base/FileOperations.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/BuildInVEHandle.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/ShaderVideoEffectResource.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/WritableVEHandle.h"
#include "plugin_base/EffectSetting.h"
#include "support/TempFolder.h"

namespace {

const TimeKey kZero(0.0);
// Uses texture01 and iTexCoord without declaring them, so it builds just when the text wrapped
// around the body supplies both.
const char* const kInvert =
    "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
    "  vec4 c = texture01(iTexCoord);\n  fragColor = vec4(1.0 - c.rgb, c.a);\n}\n";
// Reads no texture, so it can be drawn with an empty input list. The channels fall on whole 8-bit
// levels: 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153.
const char* const kConstant =
    "void mainImage(out vec4 fragColor, in vec2 fragCoord) { fragColor = vec4(0.2, 0.4, 0.6, 1.0); }";
const char* const kBroken = "void mainImage(out vec4 fragColor, in vec2 fragCoord) { fragColor = nothing; }";

class ShaderEffectHandleTest : public BlockEffectGLTest {
 protected:
  // Red peaks at 0.03 * 31 = 0.93 and green at 0.04 * 23 = 0.92, so neither clips and a flipped or
  // shifted picture shows up.
  static Picture Pattern() {
    return MakePicture(32, 24, false, [](int x, int y) {
      return Rgba{0.03 * x, 0.04 * y, 0.5 + 0.4 * Noise(x, y, 2), 1.0};
    });
  }
  static Picture Inverted(const Picture& in) {
    Picture out = in;
    for (Rgba& p : out.pixels) p = Rgba{1 - p[0], 1 - p[1], 1 - p[2], p[3]};
    return out;
  }
  // Kind 0 makes a user effect, 1 a filter and 2 a generator. With a null body no file is written
  // and the source path stays unset.
  std::shared_ptr<ShaderVideoEffectResource> Resource(int kind, const std::string& name, const char* body) {
    auto resource = std::make_shared<ShaderVideoEffectResource>();
    resource->SetKind(kind);
    resource->SetEffectName(name);
    resource->SetTitle(name);
    if (body) resource->SetSourcePath(folder_.Write(name + ".glsl", body));
    return resource;
  }
  // The shader text is the last setting, hence back(); a setting added behind it would break this
  // helper and the text lambda further down.
  std::shared_ptr<WritableVEHandle> UserEffect(const std::string& text) {
    auto effect = std::dynamic_pointer_cast<WritableVEHandle>(Resource(0, "user", nullptr)->CreateShaderEffect());
    EXPECT_TRUE(effect);
    std::dynamic_pointer_cast<EffectSetting<std::string>>(effect->GetSettings().back())->SetValue(kZero, text);
    return effect;
  }
  TempFolder folder_;
};

TEST_F(ShaderEffectHandleTest, BuiltInShadersFilterAndGenerate) {
  const Picture picture = Pattern();
  auto info = Info(picture);

  auto generator = Resource(2, "constgen", kConstant)->CreateShaderEffect();
  ASSERT_EQ(std::dynamic_pointer_cast<BuildInVEHandle>(generator)->Mode(), 2);
  Picture constant = picture;
  for (Rgba& p : constant.pixels) p = Rgba{51 / 255.0, 102 / 255.0, 153 / 255.0, 1.0};
  ExpectMatches(Download(generator->Render(info, {}), false), constant, 0.01, "generator");

  // The expected picture is inverted before upload and the drawn one after it, so rounding can
  // differ; the tolerance is 1.0 here against 0.01 for the constant.
  auto filter = Resource(1, "invert", kInvert)->CreateShaderEffect();
  ExpectMatches(Download(filter->Render(info, {Upload(picture)}), false), Inverted(picture), 1.0, "filter");

  // A body that does not build: the filter hands its input on, the generator gives nothing.
  auto brokenFilter = Resource(1, "brokenfilter", kBroken)->CreateShaderEffect();
  // Held in a variable because the checks compare pointers: the very same frame must come back,
  // not an equal copy. The second render shows that a body already known to fail gives the same
  // answer again.
  std::shared_ptr<VideoFrame> input = Upload(picture);
  EXPECT_EQ(brokenFilter->Render(info, {input}), input);
  EXPECT_EQ(brokenFilter->Render(info, {input}), input);
  EXPECT_EQ(Resource(2, "brokengen", kBroken)->CreateShaderEffect()->Render(info, {}), nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderEffectHandleTest, UserShadersCompileOnRequestAndFallBackToTheirInput) {
  const Picture picture = Pattern();
  auto info = Info(picture);
  auto effect = UserEffect(kInvert);
  bool ok = false;
  // The returned string is the build log: empty on success, filled on failure. ok starts out
  // false, so the next check proves that the call sets it.
  EXPECT_EQ(effect->GetShaderSource(device_, ok), "");
  EXPECT_TRUE(ok);
  ExpectMatches(Download(effect->Render(info, {Upload(picture)}), false), Inverted(picture), 1.0, "inverting");

  // The clone (what export renders) draws the same text.
  auto clone = effect->Clone(nullptr);
  ExpectMatches(Download(clone->Render(info, {Upload(picture)}), false), Inverted(picture), 1.0, "clone");

  struct Case {
    const char* name;
    std::string text;
    bool logged;
  };
  // The oversize text is a comment line longer than the limit followed by the valid inverting
  // body, so its size alone makes it fail.
  const Case cases[] = {
      {"broken", kBroken, true},
      {"oversize", "//" + std::string(kMaxShaderBodyBytes, 'x') + "\n" + kInvert, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto failing = UserEffect(c.text);
    const std::string log = failing->GetShaderSource(device_, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(!log.empty(), c.logged) << log;
    // Drawn with the default body: the input unchanged.
    ExpectMatches(Download(failing->Render(info, {Upload(picture)}), false), picture, 0.01, c.name);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(ShaderEffectHandleTest, FoldersSaveAndLoadOnlyPlainNames) {
  auto effect = UserEffect(kInvert);
  effect->SaveToFolder(folder_.Path(), "blur");
  EXPECT_TRUE(FileOperations::Exists(folder_ / "blur/blur.glsl"));
  EXPECT_TRUE(FileOperations::Exists(folder_ / "blur/configure.json"));
  EXPECT_THROW(effect->SaveToFolder(folder_.Path(), "../escape"), BVException);

  // Starts with empty text, so the inverting body found below can only have come from the folder.
  auto loaded = UserEffect("");
  loaded->LoadFromFolder(folder_ / "blur");
  EXPECT_TRUE(loaded->Dirty());
  auto text = [](const std::shared_ptr<WritableVEHandle>& e) {
    return std::dynamic_pointer_cast<EffectSetting<std::string>>(e->GetSettings().back())->GetValue(kZero);
  };
  EXPECT_EQ(text(loaded), kInvert);

  // Names leading out of the folder are skipped.
  folder_.Write("secret.glsl", "secret");
  // The target file exists, so the text staying as it was comes from refusing the name and not
  // from a failed read. Both keys carry the name because either could lead to a file.
  folder_.Write("evil/configure.json", R"({"shader": "../secret.glsl", "file1": "../secret.glsl"})");
  auto target = UserEffect("kept");
  target->LoadFromFolder(folder_ / "evil");
  EXPECT_EQ(text(target), "kept");

  // A configuration nested past any sense is refused, not followed down.
  folder_.Write("deep/configure.json", std::string(100000, '[') + std::string(100000, ']'));
  // The target still holds its text from the refused load before, and the call has to return
  // normally. Following 100000 open brackets by recursion would take as many nested calls.
  target->LoadFromFolder(folder_ / "deep");
  EXPECT_EQ(text(target), "kept");
}

}  // namespace
