/*
 * Feeds good, broken and unlinkable GLSL to the compile and link helpers and checks the returned
 * name, zero on failure, together with the warnings logged. A LogCapture has to exist before the
 * call it watches, as it collects lines only while it lives. Ownership differs between the
 * helpers: CompileProgram deletes the shaders it makes, while CreateProgram leaves the ones passed
 * in to its caller.
 */
#include "OpenGL/GLShader.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "OpenGL/GLPainter/GLPainter.h"

namespace {

using GLShaderTest = GLTest;

// There is no semicolon before the closing brace, so this fails as a syntax error when compiled.
const char* const kBrokenFragment =
    "#version 330\n"
    "out vec4 fragColor;\n"
    "void main() { fragColor = vec4(1.0) }\n";

// Compiles, but has no main function: the link fails.
const char* const kUnlinkableFragment =
    "#version 330\n"
    "out vec4 fragColor;\n"
    "void paint() { fragColor = vec4(1.0); }\n";

TEST_F(GLShaderTest, ACompileErrorIsReportedWithTheModuleAndGLsLog) {
  LogCapture log;
  EXPECT_EQ(CompileShader(GL_FRAGMENT_SHADER, kBrokenFragment, "fsrc_broken"), 0u);
  const std::vector<LogCapture::Line> lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, LOG_WARN);
  EXPECT_EQ(lines[0].text, "\nError fragment shader module name: fsrc_broken");
  EXPECT_EQ(lines[1].level, LOG_WARN);
  // The wording of the compile log belongs to the driver, so only the word "error" is looked for.
  EXPECT_NE(lines[1].text.find("error"), std::string::npos) << lines[1].text;
}

TEST_F(GLShaderTest, CompileProgramReportsEveryStageAndLeavesNothingBehind) {
  LogCapture log;
  EXPECT_EQ(CompileProgram(GLPainter::kVertexTexSource, kBrokenFragment, "BrokenEffect"), 0u);
  const std::vector<LogCapture::Line> lines = log.Lines();
  // The good vertex stage logs nothing; the fragment stage adds a heading and GL's log, and the
  // link adds the third line.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "\nError fragment shader module name: ");
  EXPECT_EQ(lines[2].text, "\nOpengl program link error module name: BrokenEffect");

  // Every shader object made on the way was deleted again.
  const GLuint probe = glCreateShader(GL_VERTEX_SHADER);
  // Shaders and programs share one set of names, and glIsShader is false for a program, so only a
  // leftover shader below the probe's name fails here.
  for (GLuint name = 1; name < probe; ++name) EXPECT_FALSE(glIsShader(name)) << name;
  glDeleteShader(probe);
}

TEST_F(GLShaderTest, ALinkErrorIsReportedAndGivesNoProgram) {
  LogCapture log;
  const GLuint vertex = CompileShader(GL_VERTEX_SHADER, GLPainter::kVertexTexSource, "vsrc_tex");
  const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, kUnlinkableFragment, "fsrc_unlinkable");
  ASSERT_NE(vertex, 0u);
  ASSERT_NE(fragment, 0u);
  // Both stages compiled on their own, so the zero can only come from the link.
  EXPECT_EQ(CreateProgram(vertex, fragment, "Unlinkable"), 0u);
  EXPECT_TRUE(log.Contains("\nOpengl program link error module name: Unlinkable", LOG_WARN));
  EXPECT_TRUE(glIsShader(vertex));  // the caller's shaders stay
  glDeleteShader(vertex);
  glDeleteShader(fragment);
}

TEST_F(GLShaderTest, MissingInputsGiveZeroAndGoodSourcesAProgram) {
  LogCapture log;
  EXPECT_EQ(CompileShader(GL_VERTEX_SHADER, nullptr, "none"), 0u);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(CreateProgram(0, 0, "none"), 0u);
  const GLuint program = CompileProgram(GLPainter::kVertexTexSource, GLPainter::kFragmentTexSource, "direct");
  EXPECT_NE(program, 0u);
  EXPECT_TRUE(glIsProgram(program));
  glDeleteProgram(program);
}

}  // namespace
