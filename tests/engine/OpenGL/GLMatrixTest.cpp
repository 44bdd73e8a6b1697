/*
 * These tests check CanvasInfo, the matrices CalcBlockMVP builds from it, some small geometry
 * helpers and the upload of the matrices to a shader. Most matrix checks push a quad corner (x and
 * y from -1 to 1) through the full product and compare the clip position, so they pin where a
 * block lands more than how the matrices share the work. The last CalcBlockMVP argument selects
 * the direction: false places a block on the canvas, true makes the block's own rectangle fill the
 * viewport. Invalid input is expected to come back as identity matrices with valid false, which
 * ApplyMVPUniforms then refuses to upload.
 */
#include "OpenGL/GLController/GLMatrix.h"

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <string>

#include "Base/Math2D.h"
#include "GLTestSupport.h"
#include "OpenGL/GLPainter/CanvasInfo.h"

namespace {

constexpr double kSixteenNinths = 16.0 / 9.0;

// A quad point through the full product, after the perspective divide.
glm::vec2 ToClip(const GLMatrix& m, float x, float y) {
  // The quad lies in the plane z = 0, one unit from the camera, so w comes out as 1 here; the
  // divide keeps the helper right for other depths.
  const glm::vec4 clip = m.matrix() * glm::vec4(x, y, 0.0f, 1.0f);
  return glm::vec2(clip.x / clip.w, clip.y / clip.w);
}

void ExpectNear(const glm::vec2& actual, double x, double y, const std::string& what) {
  EXPECT_NEAR(actual.x, x, 1e-5) << what;
  EXPECT_NEAR(actual.y, y, 1e-5) << what;
}

// Exact comparison is intended: on invalid input the matrices must be plain identity, not merely
// the result of a calculation that comes close to it.
void ExpectIdentity(const GLMatrix& m) {
  EXPECT_EQ(m.projection, glm::mat4(1.0f));
  EXPECT_EQ(m.view, glm::mat4(1.0f));
  EXPECT_EQ(m.model, glm::mat4(1.0f));
}

TEST(CanvasInfoTest, DefaultsAspectOverrideAndNormalisedLengths) {
  const CanvasInfo canvas;
  EXPECT_EQ(canvas.width, 1920);
  EXPECT_EQ(canvas.height, 1080);
  EXPECT_TRUE(canvas.Valid());
  EXPECT_NEAR(canvas.AspectRatio().Value(), kSixteenNinths, 1e-12);

  CanvasInfo square(640, 480, 1.0);
  square.SetAspectRatio(1.0);
  EXPECT_EQ(square.AspectRatio(), 1.0);
  // An override of 0 does not keep the earlier override of 1.0 either: the ratio goes back to the
  // one of the size, 640 / 480.
  square.SetAspectRatio(0.0);
  EXPECT_NEAR(square.AspectRatio().Value(), 4.0 / 3.0, 1e-12) << "an override of 0 is ignored";

  // Lengths are normalised by the height and multiplied by the scale: 50 / 1080 * 2 is about
  // 0.0926.
  EXPECT_NEAR(CanvasInfo(1920, 1080, 2.0).LengthNormalized(50.0).Value(), 50.0 / 1080.0 * 2.0, 1e-15);

  // Sizes snap to the next integer only within the key tolerance.
  const CanvasInfo fromSize(PairF(1919.9999999995, 1080.7), 1.0);
  // The width is 5e-10 short of 1920 and snaps up, while 1080.7 is cut to 1080 and not rounded to
  // 1081.
  EXPECT_EQ(fromSize.width, 1920);
  EXPECT_EQ(fromSize.height, 1080);

  for (const CanvasInfo& invalid : {CanvasInfo(0, 1080, 1.0), CanvasInfo(1920, 0, 1.0), CanvasInfo(1920, 1080, 0.0),
                                    CanvasInfo(1920, 1080, -1.0)}) {
    EXPECT_FALSE(invalid.Valid()) << invalid.width << "x" << invalid.height << " scale " << invalid.scale.Value();
  }
}

TEST(CalcBlockMVPTest, ProjectionElementsFollowTheCanvasAspect) {
  const GLMatrix m = CalcBlockMVP(CanvasInfo(), PairF(0.5, 0.5), PairF(1, 1), 0.0, false);
  ASSERT_TRUE(m.valid);
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      double expected = 0.0;
      // glm indexes columns first. The expected values are those of a 90 degree perspective with
      // near plane 1 and far plane 100: 1 / aspect, 1, -(100 + 1) / (100 - 1), -1 and -2 * 100 * 1
      // / (100 - 1).
      if (column == 0 && row == 0) expected = 9.0 / 16.0;
      if (column == 1 && row == 1) expected = 1.0;
      if (column == 2 && row == 2) expected = -101.0 / 99.0;
      if (column == 2 && row == 3) expected = -1.0;
      if (column == 3 && row == 2) expected = -200.0 / 99.0;
      EXPECT_NEAR(m.projection[column][row], expected, 1e-6) << column << "," << row;
    }
  }
  // From one unit away a 90 degree view shows y from -1 to 1 and x from -aspect to aspect on the
  // plane z = 0, which is why the model matrix works in those units.
  EXPECT_EQ(m.view, glm::lookAt(glm::vec3(0, 0, 1), glm::vec3(0), glm::vec3(0, 1, 0)));

  CanvasInfo overridden(1920, 1080, 1.0);
  overridden.SetAspectRatio(1.0);
  // The override wins over 1920 / 1080, so the element is 1 / 1 instead of 9 / 16.
  EXPECT_NEAR(CalcBlockMVP(overridden, PairF(0.5, 0.5), PairF(1, 1), 0.0, false).projection[0][0], 1.0, 1e-6);
}

TEST(CalcBlockMVPTest, NormalDirectionPlacesTurnsAndMirrorsTheQuad) {
  const CanvasInfo canvas;
  const GLMatrix full = CalcBlockMVP(canvas, PairF(0.5, 0.5), PairF(1, 1), 0.0, false);
  const glm::vec4 corner = full.model * glm::vec4(1, 1, 0, 1);
  // The model stretches x to 16/9 and the projection multiplies it by 9/16, so the corner ends at
  // clip x = 1. Changing only one of the two matrices breaks this balance.
  EXPECT_NEAR(corner.x, kSixteenNinths, 1e-5);
  EXPECT_NEAR(corner.y, 1.0, 1e-6);
  ExpectNear(ToClip(full, 1, 1), 1, 1, "corner (1, 1) of the full canvas");
  ExpectNear(ToClip(full, -1, -1), -1, -1, "corner (-1, -1) of the full canvas");

  // A quarter-size block in the lower-left quarter: y is not flipped.
  ExpectNear(ToClip(CalcBlockMVP(canvas, PairF(0.25, 0.25), PairF(0.5, 0.5), 0.0, false), 1, 1), 0, 0,
             "lower-left quarter");

  // A positive angle turns counter-clockwise (y up), circular on screen.
  const GLMatrix turned =
      CalcBlockMVP(CanvasInfo(100, 100, 1.0), PairF(0.5, 0.5), PairF(0.5, 0.5), Math2D::kHalfPi, false);
  // The half-size block takes (1, 0) to (0.5, 0), and the quarter turn takes that to (0, 0.5). The
  // square canvas keeps the aspect ratio out of the numbers.
  ExpectNear(ToClip(turned, 1, 0), 0, 0.5, "quarter turn of the +x side");

  // A negative width mirrors the block and is not treated as degenerate.
  const GLMatrix mirrored = CalcBlockMVP(canvas, PairF(0.5, 0.5), PairF(-1, 1), 0.0, false);
  ExpectNear(ToClip(mirrored, 1, 1), -1, 1, "mirrored left to right");
  // The mirroring must sit in the model matrix, so the projection is the same as for the
  // unmirrored block.
  EXPECT_EQ(mirrored.projection, full.projection);
}

TEST(CalcBlockMVPTest, InverseDirectionFramesTheBlockRectangle) {
  const CanvasInfo canvas;
  const double a = kSixteenNinths;

  const GLMatrix whole = CalcBlockMVP(canvas, PairF(0.5, 0.5), PairF(1, 1), 0.0, true);
  ASSERT_TRUE(whole.valid);
  // In this direction the projection uses the aspect ratio of the block as seen on screen, which
  // for the whole canvas is the canvas ratio.
  EXPECT_NEAR(whole.projection[0][0], 1.0 / a, 1e-6);
  EXPECT_EQ(whole.model, glm::scale(glm::mat4(1.0f), glm::vec3(static_cast<float>(a), 1.0f, 1.0f)));
  ExpectNear(ToClip(whole, 1, 1), 1, 1, "whole canvas");

  // The quarter with x and y in [0, 0.5] fills the viewport.
  const GLMatrix quarter = CalcBlockMVP(canvas, PairF(0.25, 0.25), PairF(0.5, 0.5), 0.0, true);
  // Halving both sides leaves the on-screen ratio at a * 0.5 / 0.5 = a.
  EXPECT_NEAR(quarter.projection[0][0], 1.0 / a, 1e-6);
  ExpectNear(ToClip(quarter, -1, -1), -1, -1, "canvas corner (0, 0)");
  // The quad still stands for the whole canvas, so its centre (0, 0) is the upper right corner of
  // this block and must land on clip (1, 1).
  ExpectNear(ToClip(quarter, 0, 0), 1, 1, "canvas centre");

  // A turned or mirrored, off-centre, non-square block: its own corner lands on a viewport
  // corner; mirrored left to right, on the other side.
  struct Case {
    const char* name;
    PairF size;
    double rotation;
    double clipX, clipY;
  };
  const PairF centre(0.4, 0.6);
  for (const Case& c : {Case{"turned", PairF(0.3, 0.2), 0.5, 1, 1},
                        Case{"mirrored x", PairF(-0.3, 0.2), 0.0, -1, 1}}) {
    const double rotation = c.rotation;
    const GLMatrix m = CalcBlockMVP(canvas, centre, c.size, rotation, true);
    ASSERT_TRUE(m.valid) << c.name;
    // The on-screen ratio is 16/9 * 0.3 / 0.2 = 2.667, so the element is 0.375. The absolute value
    // matters for the mirrored case, whose negative width must not turn the projection's sign.
    EXPECT_NEAR(m.projection[0][0], 1.0 / std::fabs(a * 0.3 / 0.2), 1e-6) << c.name;
    // The block corner at (+w/2, +h/2), turned with x stretched by the aspect ratio.
    const PairF corner = Math2D::RotatePoint(centre, centre + PairF(0.15, 0.1), rotation, ValueKey(a));
    // Canvas coordinates run from 0 to 1 and quad coordinates from -1 to 1. Unturned, the corner
    // is (0.55, 0.7), which becomes (0.1, 0.4) on the quad.
    ExpectNear(ToClip(m, static_cast<float>(corner.x.Value() * 2 - 1), static_cast<float>(corner.y.Value() * 2 - 1)),
               c.clipX, c.clipY, c.name);
  }
}

TEST(CalcBlockMVPTest, InvalidCanvasOrDegenerateBlockGivesIdentity) {
  struct Case {
    const char* name;
    CanvasInfo canvas;
    PairF size;
  };
  for (bool inverse : {false, true}) {
    for (const Case& c : {Case{"no width", CanvasInfo(0, 1080, 1.0), PairF(1, 1)},
                          Case{"zero scale", CanvasInfo(1920, 1080, 0.0), PairF(1, 1)},
                          Case{"zero width", CanvasInfo(), PairF(0, 0.5)},
                          Case{"height within tolerance of 0", CanvasInfo(), PairF(0.5, 1e-10)}}) {
      // The angle of 0.3 is there so that a rotation applied despite the bad input would show up
      // as a non-identity model.
      const GLMatrix m = CalcBlockMVP(c.canvas, PairF(0.5, 0.5), c.size, 0.3, inverse);
      EXPECT_FALSE(m.valid) << c.name;
      ExpectIdentity(m);
    }
  }
}

TEST(BlockGeometryHelpersTest, VectorsAndPointTolerance) {
  EXPECT_EQ(MakeVec3(1.5, -2.0, 0.25), glm::vec3(1.5f, -2.0f, 0.25f));
  EXPECT_EQ(MakeVec4(1, 2, 3, 4), glm::vec4(1, 2, 3, 4));
  EXPECT_FLOAT_EQ(ValueKeyToRadians(180.0), glm::pi<float>());

  const PairF canvas(1920, 1080);
  const PairF a(0.5, 0.5);
  // The offset is 4.9 pixels on both axes, about 6.9 along the diagonal, and still matches, so the
  // axes are tested separately and not by distance.
  EXPECT_TRUE(PointsWithinTolerance(canvas, 1.0, a, a + PairF(4.9 / 1920, -4.9 / 1080)));
  EXPECT_FALSE(PointsWithinTolerance(canvas, 1.0, a, a + PairF(5.0 / 1920, 0))) << "five pixels is not within";
  EXPECT_FALSE(PointsWithinTolerance(canvas, 1.0, a, a + PairF(0, 6.0 / 1080)));
  EXPECT_FALSE(PointsWithinTolerance(canvas, 0.0, a, a)) << "a zero tolerance never matches";
}

using ApplyMVPUniformsTest = GLTest;

TEST_F(ApplyMVPUniformsTest, UploadsValidMatricesAndLeavesInvalidOnesAlone) {
  // The position uses all three matrices because a GLSL linker may drop an unused uniform, and its
  // location would then be -1.
  const char* vertex = R"(#version 330
layout(location = 0) in vec4 vertexIn;
uniform mat4 projection;
uniform mat4 view;
uniform mat4 model;
void main() { gl_Position = projection * view * model * vertexIn; }
)";
  const char* fragment = "#version 330\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
  auto compile = [](GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
  };
  const GLuint program = glCreateProgram();
  const GLuint vs = compile(GL_VERTEX_SHADER, vertex), fs = compile(GL_FRAGMENT_SHADER, fragment);
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  GLint linked = 0;
  // Compile status is not queried; a shader that failed to compile also makes the link fail, so
  // this one check covers both.
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  ASSERT_EQ(linked, GL_TRUE);
  // glUniform calls write to the program in use, so it is made current before the upload.
  glUseProgram(program);

  const GLMatrix placed = CalcBlockMVP(CanvasInfo(), PairF(0.3, 0.6), PairF(0.5, 0.25), 0.4, false);
  ASSERT_TRUE(ApplyMVPUniforms(placed, program));
  // OpenGL returns the 16 floats in column order, the order in which glm stores them, so no
  // transpose is needed and the comparisons can be exact.
  auto read = [&](const char* name) {
    glm::mat4 value;
    glGetUniformfv(program, glGetUniformLocation(program, name), glm::value_ptr(value));
    return value;
  };
  EXPECT_EQ(read("projection"), placed.projection);
  EXPECT_EQ(read("view"), placed.view);
  EXPECT_EQ(read("model"), placed.model);

  GLMatrix invalid;
  invalid.valid = false;
  // A doubled identity differs from the placed model, so an upload that ignored valid would be
  // seen in the read below.
  invalid.model = glm::mat4(2.0f);
  EXPECT_FALSE(ApplyMVPUniforms(invalid, program));
  EXPECT_EQ(read("model"), placed.model);

  // A program that is still in use is only marked for deletion, so it is released first.
  glUseProgram(0);
  glDeleteProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
}

}  // namespace
