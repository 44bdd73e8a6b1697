// The caches the GL driver (Mesa), the OpenCL driver (pocl) and OpenCV keep at their own defaults
// stay in the application's cache folder: this executable starts itself again on an account of
// its own, and the child draws with a GL program of its own and filters a picture with OpenCL
// through OpenCV, as the program's processes do. Left at their defaults, Mesa would write into the
// passwd entry's home (or $XDG_CACHE_HOME/mesa_shader_cache), pocl into $XDG_CACHE_HOME/pocl and
// OpenCV into $XDG_CACHE_HOME/opencv.

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "gl/GLContext.h"
#include "support/TempFolder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kChildVariable = "ZENTIQ_LIBRARY_CACHES_CHILD";

// Whatever names a folder the libraries or the application choose by is the case's to give.
bool IsDropped(std::string_view name) {
  for (std::string_view prefix : {"XDG_", "MESA_", "POCL_", "OPENCV_"})
    if (name.starts_with(prefix)) return true;
  return name == "HOME" || name == "TMPDIR";
}

// Starts the child case of this executable in work (its working folder) with the variables
// given; its exit status.
int RunChild(const fs::path& work, const std::vector<std::string>& variables) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    if (!IsDropped(text.substr(0, text.find('=')))) environment.emplace_back(text);
  }
  environment.insert(environment.end(), variables.begin(), variables.end());
  environment.push_back(std::string(kChildVariable) + "=1");
  // pocl's CPU device is the only OpenCL device here; OpenCV looks for a GPU unless told.
  environment.push_back("OPENCV_OPENCL_DEVICE=:CPU:");
  std::vector<std::string> arguments = {fs::read_symlink("/proc/self/exe").string(),
                                        "--gtest_filter=LibraryCacheFoldersChild.*"};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start the child: " << std::strerror(spawned);
    return -1;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return status;
}

// The files under folder (relative to it), folders that hold nothing of the kind left out.
std::vector<std::string> FilesUnder(const fs::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), folder).string());
  return files;
}

bool HoldsFiles(const fs::path& folder) { return fs::is_directory(folder) && !FilesUnder(folder).empty(); }

TEST(LibraryCacheFolders, TheLibrariesCachesStayInTheApplicationsCacheFolder) {
  struct Case {
    const char* name;
    std::vector<std::string> variables;  // "@" stands for the case's root folder
    const char* ours;                    // the application's cache folder, under the root
    const char* mesa;                    // where Mesa's cache must be, under the root
    bool openCVCache;                    // the user asked for OpenCV's, in mine/opencv
  };
  const Case cases[] = {
      {"the account names its cache folder", {"HOME=@/home", "XDG_CACHE_HOME=@/home/cache"}, "home/cache/Zentiq",
       "home/cache/Zentiq/mesa_shader_cache", false},
      {"the cache folder is the home's", {"HOME=@/home"}, "home/.cache/Zentiq", "home/.cache/Zentiq/mesa_shader_cache",
       false},
      // A relative base directory is invalid: the libraries would take it from the working folder.
      {"a relative cache folder", {"HOME=@/home", "XDG_CACHE_HOME=cache"}, "home/.cache/Zentiq",
       "home/.cache/Zentiq/mesa_shader_cache", false},
      // The user's own choices stand: Mesa's folder, and a cache for OpenCV's programs.
      {"the user chose Mesa's folder and OpenCV's",
       {"HOME=@/home", "MESA_SHADER_CACHE_DIR=@/mine/mesa", "OPENCV_OPENCL_CACHE_DIR=@/mine/opencv/"},
       "home/.cache/Zentiq", "mine/mesa/mesa_shader_cache", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder root;
    const fs::path base = root.Path();
    // Mesa makes only the last folder of the one it is given: "mine" is the user's.
    for (const char* folder : {"home", "work", "tmp", "mine"}) fs::create_directories(base / folder);
    std::vector<std::string> variables = {"TMPDIR=" + (base / "tmp").string()};
    for (std::string variable : c.variables) {
      if (const size_t at = variable.find('@'); at != std::string::npos) variable.replace(at, 1, base.string());
      variables.push_back(variable);
    }
    const int status = RunChild(base / "work", variables);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's status " << status;

    const fs::path ours = base / c.ours;
    EXPECT_TRUE(HoldsFiles(base / c.mesa)) << "Mesa's cache is kept, in " << c.mesa;
    EXPECT_TRUE(HoldsFiles(ours / "pocl")) << "pocl's cache is kept, in " << c.ours;
    EXPECT_EQ(HoldsFiles(ours / "opencv/opencl_cache"), !c.openCVCache) << "OpenCV's cache is kept, in " << c.ours;
    EXPECT_EQ(HoldsFiles(base / "mine/opencv"), c.openCVCache) << "OpenCV keeps its programs where the user said";
    std::vector<std::string> foreign;
    for (const std::string& file : FilesUnder(base)) {
      if (!(base / file).string().starts_with(ours.string() + "/") && !file.starts_with("mine/")) foreign.push_back(file);
    }
    EXPECT_EQ(foreign, std::vector<std::string>{}) << "written outside the application's cache folder";
  }
}

// A GL program compiled, linked and drawn with, and an OpenCL filter run through OpenCV.
TEST(LibraryCacheFoldersChild, DrawsWithAProgramAndFiltersWithOpenCL) {
  if (!std::getenv(kChildVariable))
    GTEST_SKIP() << "runs only as the child of TheLibrariesCachesStayInTheApplicationsCacheFolder";
  std::string error;
  std::unique_ptr<GLContext> context = GLContext::Create(nullptr, &error);
  ASSERT_NE(context, nullptr) << error;
  ASSERT_TRUE(context->MakeCurrent(&error)) << error;
  const char* vertexSource =
      "#version 330 core\n"
      "void main() { vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);"
      " gl_Position = vec4(p, 0.0, 1.0); }\n";
  const char* fragmentSource =
      "#version 330 core\nout vec4 colour;\nvoid main() { colour = vec4(0.25, 0.5, 0.75, 1.0); }\n";
  GLuint program = glCreateProgram();
  for (auto [type, source] : {std::pair{GL_VERTEX_SHADER, vertexSource}, std::pair{GL_FRAGMENT_SHADER, fragmentSource}}) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    ASSERT_TRUE(compiled);
    glAttachShader(program, shader);
    glDeleteShader(shader);
  }
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  ASSERT_TRUE(linked);
  GLuint texture = 0, framebuffer = 0, vertexArray = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glGenVertexArrays(1, &vertexArray);
  glBindVertexArray(vertexArray);
  glViewport(0, 0, 8, 8);
  glUseProgram(program);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  GLubyte pixel[4] = {};
  glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[2], 191) << "the program drew";
  glDeleteVertexArrays(1, &vertexArray);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
  glDeleteProgram(program);
  glFinish();
  GLContext::ReleaseCurrent();

  cv::ocl::setUseOpenCL(true);
  ASSERT_TRUE(cv::ocl::useOpenCL()) << "no OpenCL device";
  cv::Mat picture(48, 64, CV_8UC3);
  cv::randu(picture, 0, 256);
  cv::UMat blurred;
  cv::GaussianBlur(picture.getUMat(cv::ACCESS_READ), blurred, cv::Size(5, 5), 1.2);
  cv::Mat onHost;
  cv::GaussianBlur(picture, onHost, cv::Size(5, 5), 1.2);
  EXPECT_LE(cv::norm(blurred.getMat(cv::ACCESS_READ), onHost, cv::NORM_INF), 1.0);
}

}  // namespace
