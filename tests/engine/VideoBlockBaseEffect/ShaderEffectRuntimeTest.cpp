/*
 * Checks the steps that turn a shader body into a running program. The first three tests cover the
 * parts without a GL context: the vendor define, the sampler accessors and the input values taken
 * from the time and size. The rest compile bodies read from files, draw them over an uploaded
 * picture and compare the result. Their fixture also captures log lines, because a refused body
 * shows itself by program 0 and a message.
 */
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/ShaderEffectRuntime.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Attribute/UniversalInfo.h"
#include "BlockEffectTestSupport.h"
#include "Base/LogSink.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "VideoBlockBaseEffect/SinglePassDraw.h"
#include "support/TempFolder.h"

namespace {

TEST(ShaderEffectRuntimeTest, VendorTextPicksTheFirstKnownName) {
  struct Case {
    const char* vendor;
    int kind;
  };
  // The first text holds two known names and must give 3, the number whose define names Intel.
  // Text without a known name, the empty string included, gives 6.
  const Case cases[] = {{"Intel AMD hybrid", 3}, {"NVIDIA Corporation", 1}, {"ATI / amd", 2},
                        {"Google Inc. (ANGLE)", 5}, {"Mesa", 6}, {"", 6}};
  for (const Case& c : cases) {
    EXPECT_EQ(GPUVendorFromText(c.vendor), c.kind) << c.vendor;
  }
  // The define brings its own line breaks, so it stays on a line of its own wherever it is
  // inserted. Numbers without a define, even one out of range like 42, give an empty string that
  // can be inserted just the same.
  EXPECT_STREQ(GPUVendorDefine(3), "\n#define GPUVenderIntel\n");
  EXPECT_STREQ(GPUVendorDefine(6), "");
  EXPECT_STREQ(GPUVendorDefine(42), "");
}

TEST(ShaderEffectRuntimeTest, AccessorsFollowTheSamplerList) {
  // The position in the list sets the number in the names: first entry 01, second 02. The 1D
  // accessor still takes a vec2 and reads its x, so bodies call both kinds alike.
  const std::string text = BuildTextureAccessors({kSampler2D, kSampler1D});
  EXPECT_NE(text.find("uniform sampler2D iTexture01;\nvec4 texture01(vec2 uv)\n{\n    return texture(iTexture01, uv);"),
            std::string::npos);
  EXPECT_NE(text.find("uniform sampler1D iTexture02;\nvec4 texture02(vec2 uv)\n{\n    return texture(iTexture02, uv.x);"),
            std::string::npos);
  EXPECT_EQ(text.find("iTexture03"), std::string::npos);
}

TEST(ShaderEffectRuntimeTest, InputsComeFromTheInfoAndNeverDivideByZero) {
  struct Case {
    const char* name;
    double rate, timeMs, durationMs;
    float width;
    float delta, progress;
    int frame;
    float expectWidth;
  };
  // At 25 fps and 100 ms the delta is 1 / 25 = 0.04, progress is 100 / 1000 = 0.1 and the frame is
  // 0.1 * 25 = 2.5, rounded up to 3. A zero rate gives delta 0 and frame 0, a zero duration gives
  // progress 0. A width of 0 is filled with the canvas width 64, while 320 is kept.
  const Case cases[] = {
      {"25 fps at 0.1 s", 25.0, 100.0, 1000.0, 0.0f, 0.04f, 0.1f, 3, 64.0f},
      {"at time 0", 25.0, 0.0, 1000.0, 320.0f, 0.04f, 0.0f, 0, 320.0f},
      {"frame rate 0", 0.0, 100.0, 1000.0, 0.0f, 0.0f, 0.1f, 0, 64.0f},
      {"duration 0", 30.0, 100.0, 0.0, 0.0f, 1.0f / 30.0f, 0.0f, 3, 64.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UniversalInfo info(nullptr, PairF(64, 48));
    info.rate = ValueKey(c.rate);
    // Slot 3 holds the current time and slot 4 the duration, both in milliseconds, while timeDelta
    // comes out in seconds.
    info.times[3] = ValueKey(c.timeMs);
    info.times[4] = ValueKey(c.durationMs);
    ShaderInputs inputs;
    inputs.width = c.width;
    FillShaderInputs(inputs, info);
    EXPECT_FLOAT_EQ(inputs.width, c.expectWidth);
    EXPECT_FLOAT_EQ(inputs.height, 48.0f);
    EXPECT_FLOAT_EQ(inputs.timeDelta, c.delta);
    EXPECT_FLOAT_EQ(inputs.progress, c.progress);
    EXPECT_EQ(inputs.frame, c.frame);
    EXPECT_TRUE(std::isfinite(inputs.timeDelta) && std::isfinite(inputs.progress));
  }
}

class ShaderRuntimeGLTest : public BlockEffectGLTest {
 protected:
  void SetUp() override {
    BlockEffectGLTest::SetUp();
    // The list is static and outlives each test, so lines from the test before have to be dropped.
    Logs().clear();
    SetLogCallback(&CaptureLog);
    InitLog(LOG_DEBUG, 4096, nullptr);
  }
  void TearDown() override {
    // Undone in reverse: the callback goes first, so releasing the log and closing down GL add no
    // more lines.
    SetLogCallback(nullptr);
    ReleaseLog();
    BlockEffectGLTest::TearDown();
  }
  static std::vector<std::string>& Logs() {
    // The callback is a plain function pointer without access to the fixture object, hence a
    // static list.
    static std::vector<std::string> logs;
    return logs;
  }
  static void CaptureLog(void*, int level, const char* text, const char*, int, void*) {
    Logs().push_back(std::to_string(level) + " " + text);
  }

  // Draws program over a canvas of the picture's size with the picture at unit 0.
  Picture Draw(unsigned int program, const Picture& picture) {
    std::shared_ptr<VideoFrame> input = Upload(picture);
    auto [painter, fbo, output] = PrepareCanvasDraw(device_, *input);
    EXPECT_TRUE(output);
    // A failed setup returns an empty picture instead of drawing into a missing target.
    if (!output || !fbo->AttachAndClear(output->Texture())) return Picture();
    // Has to come before the uniforms and the draw, since plain glUniform calls and drawing act on
    // the current program.
    glUseProgram(program);
    ShaderInputs inputs;
    UniversalInfo info(device_, PairF(picture.width, picture.height));
    FillShaderInputs(inputs, info);
    SetShaderInputUniforms(program, inputs);
    BindShaderTexture(program, input->Texture(), 0);
    DrawPainterQuad(*painter);
    glUseProgram(0);
    fbo->Unbind(true);
    return Download(output, false);
  }

  static Picture Pattern() {
    return MakePicture(32, 24, false, [](int x, int y) {
      return Rgba{0.03 * x, 0.04 * y, 0.5 + 0.4 * Noise(x, y, 2), 1.0};
    });
  }

  TempFolder folder_;
};

TEST_F(ShaderRuntimeGLTest, BodiesFromFilesDrawAsWritten) {
  const Picture picture = Pattern();
  struct Case {
    const char* name;
    const char* body;  // null: no file
    std::function<Rgba(const Rgba&)> expected;
    double levels;
  };
  const Case cases[] = {
      {"constant generator",
       "void mainImage(out vec4 fragColor, in vec2 fragCoord) { fragColor = vec4(0.2, 0.4, 0.6, 1.0); }",
       [](const Rgba&) { return Rgba{51 / 255.0, 102 / 255.0, 153 / 255.0, 1.0}; }, 0.0},
      {"inverting filter",
       "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
       "  vec4 c = texture01(iTexCoord);\n  fragColor = vec4(1.0 - c.rgb, c.a);\n}\n",
       [](const Rgba& c) { return Rgba{1 - c[0], 1 - c[1], 1 - c[2], c[3]}; }, 1.0},
      {"missing file copies the input", nullptr, [](const Rgba& c) { return c; }, 0.0},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "body" + std::to_string(index++);
    // A null body points to a file that is never written. That still yields a program, one that
    // copies its input, whereas a file that exists but cannot be used gives 0 in the next test.
    const std::string path = c.body ? folder_.Write(name + ".glsl", c.body) : folder_ / "absent.glsl";
    const unsigned int program = CompileShaderEffect(device_->Painter(), path, {kSampler2D}, name);
    ASSERT_NE(program, 0u);
    // The same path, samplers and name have to return the same program, so a repeated request does
    // not build another one.
    EXPECT_EQ(CompileShaderEffect(device_->Painter(), path, {kSampler2D}, name), program);
    Picture expected = picture;
    for (Rgba& p : expected.pixels) p = c.expected(p);
    // A case with 0.0 levels still gets a tolerance of 0.01, so floating-point noise does not fail
    // an exact copy.
    ExpectMatches(Draw(program, picture), expected, std::max(c.levels, 0.01), c.name);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderRuntimeGLTest, UnusableBodiesGiveNoProgramAndALog) {
  std::string log;
  // 61 is the length of the body text without its terminating zero, so it has to change whenever
  // the text does.
  const std::string broken =
      BuildShaderFragmentSource("void mainImage(out vec4 f, in vec2 p) { f = undefinedThing; }", 61, {kSampler2D});
  EXPECT_EQ(CompileShaderProgram(GetShaderVertexSource(), broken.c_str(), &log), 0u);
  EXPECT_NE(log.find("undefinedThing"), std::string::npos) << log;
  // A compile failure is reported through the shader's status and log, not as a GL error, so the
  // queue must still be empty.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  struct Case {
    const char* name;
    std::string body;
    const char* logged;
  };
  // The string pieces are kept apart on purpose: a hex escape takes in every hex digit that
  // follows, so "\x02DFS" would swallow the D and the F.
  const Case cases[] = {
      {"oversize", "//" + std::string(kMaxShaderBodyBytes, 'x') + "\n", "too large"},
      {"scrambled", std::string("\x01\x02") + "DFS" + "\x10\x20\x30", "scrambled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so a matching line can only come from this body.
    Logs().clear();
    const std::string path = folder_.Write(std::string(c.name) + ".glsl", c.body);
    EXPECT_EQ(ReadShaderFile(path, {kSampler2D}), "");
    EXPECT_EQ(CompileShaderEffect(device_->Painter(), path, {kSampler2D}, c.name), 0u);
    bool found = false;
    for (const std::string& line : Logs()) found = found || line.find(c.logged) != std::string::npos;
    EXPECT_TRUE(found);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Five bytes are too few for the scrambled form: read as text.
  const std::string source = ReadShaderFile(folder_.Write("five.glsl", "//DFS"), {kSampler2D});
  EXPECT_EQ(source.substr(source.size() - 5), "//DFS");
}

}  // namespace
