/*
 * Checks the GLSL colour conversions of the HDR prelude against the same formulas computed on the
 * CPU in double. Each conversion is spliced into a small fragment program, drawn over a 4x4 float
 * target and read back as one pixel, which is then compared with the matching reference function.
 * The references take their steps in opposite orders: encoding applies the matrix and then the
 * curve, decoding the curve and then the matrix. A separate test looks only at the composed source
 * text and needs no GL context.
 */
#include "VideoBlockBaseEffect/VideoBlockShaderSources.h"

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "engine/OpenGL/GLTestSupport.h"
#include "OpenGL/GLPainter/GLPainter.h"

namespace {

using Vec3 = std::array<double, 3>;

// The reference formulas, in double.
constexpr double kM1 = 2610.0 / 4096.0 / 4.0, kM2 = 2523.0 / 4096.0 * 128.0, kC1 = 3424.0 / 4096.0,
                 kC2 = 2413.0 / 4096.0 * 32.0, kC3 = 2392.0 / 4096.0 * 32.0;

// The matrices are row-major and the colour is a column vector, so each output channel is the dot
// product of one row with the input.
Vec3 Multiply(const double m[3][3], const Vec3& c) {
  Vec3 out{};
  for (int row = 0; row < 3; ++row) out[row] = m[row][0] * c[0] + m[row][1] * c[1] + m[row][2] * c[2];
  return out;
}

Vec3 ScRGBToBt2020(const Vec3& c) {
  // Each row sums to about 1, so equal channels stay equal: white (1, 1, 1) comes out as about
  // (0.9999, 0.9998, 0.9998).
  static const double m[3][3] = {{0.6274, 0.3292, 0.0433}, {0.0690, 0.9195, 0.0113}, {0.0163, 0.0880, 0.8955}};
  Vec3 out = Multiply(m, c);
  for (double& v : out) {
    // 1.0 stands for 80 cd/m2 and the curve is scaled to 10000, so 1.0 enters it as 0.008. The
    // clamp comes after the matrix because a wide colour can turn negative there, and a negative
    // base with a fractional exponent would give NaN.
    const double p = std::pow(std::max(v * 80.0 / 10000.0, 0.0), kM1);
    v = std::pow((kC1 + kC2 * p) / (1.0 + kC3 * p), kM2);
  }
  return out;
}

Vec3 Bt2020ToScRGB(const Vec3& c) {
  static const double m[3][3] = {{1.6605, -0.5876, -0.0728}, {-0.1245, 1.1329, -0.0083}, {-0.0181, -0.1005, 1.1187}};
  Vec3 linear{};
  for (int i = 0; i < 3; ++i) {
    const double p = std::pow(std::max(c[i], 0.0), 1.0 / kM2);
    // For black, p should equal kC1, but rounding can leave it slightly below; the clamp keeps the
    // fractional power from seeing a negative base. The matrix that follows may still produce
    // negative channels, and these are kept.
    linear[i] = std::pow(std::max(p - kC1, 0.0) / (kC2 - kC3 * p), 1.0 / kM1) * 10000.0 / 80.0;
  }
  return Multiply(m, linear);
}

class HDRPreludeTest : public GLTest {
 protected:
  // Runs the prelude function on one colour in a fragment program and reads the result back
  // from a 32-bit float target.
  Vec3 Run(const char* function, const Vec3& colour) {
    // The prelude lands between the two strings: after the #version line, which must come first,
    // and before main, which calls the prelude function by name.
    const std::string fragment = ComposeHDRFragmentSource(
        "#version 330\nin vec2 texuv;\nout vec4 fragColor;\nuniform vec3 inColor;\n",
        (std::string("void main() { fragColor = vec4(") + function + "(inColor), 1.0); }\n").c_str());
    const GLuint program = Link(fragment);
    // EXPECT is used because the ASSERT macros need a function returning void. A failed link is
    // recorded here and the zeros returned let the other cases go on.
    EXPECT_NE(program, 0u) << function;
    if (program == 0) return {};

    GLuint texture = 0, fbo = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // A float format is needed at both ends of the range: encoded black is about 7e-7 and decoded
    // colours reach 40, and an 8-bit target would lose both.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 4, 4, 0, GL_RGBA, GL_FLOAT, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glViewport(0, 0, 4, 4);
    glUseProgram(program);
    glUniform3f(glGetUniformLocation(program, "inColor"), static_cast<float>(colour[0]),
                static_cast<float>(colour[1]), static_cast<float>(colour[2]));
    glBindVertexArray(device_->Painter()->VAO());
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glBindVertexArray(0);
    std::array<float, 4> pixel{};
    // The program writes one constant colour, so the choice of pixel does not matter as long as it
    // lies within the 4x4 target.
    glReadPixels(3, 3, 1, 1, GL_RGBA, GL_FLOAT, pixel.data());
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &texture);
    glDeleteProgram(program);
    return {pixel[0], pixel[1], pixel[2]};
  }

  // Returns a program the caller must delete, or 0 when linking fails. A compile error is reported
  // with its log but does not stop here; the link step decides the result.
  GLuint Link(const std::string& fragmentSource) {
    auto compile = [](GLenum type, const char* source) {
      const GLuint shader = glCreateShader(type);
      glShaderSource(shader, 1, &source, nullptr);
      glCompileShader(shader);
      GLint ok = 0;
      glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
      if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        ADD_FAILURE() << log;
      }
      return shader;
    };
    const GLuint vs = compile(GL_VERTEX_SHADER, GLPainter::kVertexTexSource);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentSource.c_str());
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Attached shaders are only marked for deletion here and go away together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
      glDeleteProgram(program);
      return 0;
    }
    return program;
  }
};

TEST(HDRPreludeTextTest, StartsWithTheSdrWhiteLineAndKeepsTheOrder) {
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(std::string(kHDRPreludeSource).rfind("float SDRWhite = 203.0;\n", 0), 0u);
  const std::string composed = ComposeHDRFragmentSource("#version 330\n", "void main() {}\n");
  EXPECT_EQ(composed.rfind("#version 330\nfloat SDRWhite", 0), 0u);
  EXPECT_EQ(composed.substr(composed.size() - 15), "void main() {}\n");
}

TEST_F(HDRPreludeTest, PerceptualConversionsMatchTheReferenceFormulas) {
  struct Case {
    const char* name;
    Vec3 scRGB;
  };
  const Case cases[] = {
      {"black", {0, 0, 0}},
      {"reference white", {1, 1, 1}},
      {"colour", {0.5, 2.0, 0.1}},
      {"bright", {12.5, 40.0, 3.0}},
      {"outside BT.2020, clamped", {-0.5, 0.25, 0.0}},
  };
  for (const Case& c : cases) {
    const Vec3 expected = ScRGBToBt2020(c.scRGB);
    const Vec3 pq = Run("scRGBToBt2020", c.scRGB);
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(std::isfinite(pq[i])) << c.name;
      // The tolerance is 0.2 percent of the expected value, with a floor for values near zero:
      // 0.486 allows about 1e-3, while black at 7e-7 would otherwise allow less than float can
      // resolve.
      EXPECT_NEAR(pq[i], expected[i], std::max(2e-3 * std::fabs(expected[i]), 2e-6)) << c.name << " channel " << i;
    }
    // The decoder is fed the reference value, not the shader's own result, so an error in one
    // direction cannot hide or worsen one in the other. The result is compared with the decoded
    // reference because clamping loses colour: the red of -0.5 comes back as about -0.116.
    const Vec3 back = Run("Bt2020ToscRGB", expected);
    const Vec3 backExpected = Bt2020ToScRGB(expected);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(back[i], backExpected[i], std::max(2e-3 * std::fabs(backExpected[i]), 1e-4))
          << c.name << " back, channel " << i;
    }
  }

  // The worked values: black is PQ_C1 raised to PQ_M2, 80 cd/m2 about 0.486, and both come back.
  EXPECT_NEAR(ScRGBToBt2020({0, 0, 0})[0], std::pow(kC1, kM2), 1e-12);
  EXPECT_NEAR(ScRGBToBt2020({1, 1, 1})[1], 0.486, 1e-3);
  EXPECT_NEAR(Run("Bt2020ToscRGB", Run("scRGBToBt2020", {1, 1, 1}))[0], 1.0, 2e-3);
  EXPECT_NEAR(Run("Bt2020ToscRGB", Run("scRGBToBt2020", {0, 0, 0}))[2], 0.0, 1e-4);
}

}  // namespace
