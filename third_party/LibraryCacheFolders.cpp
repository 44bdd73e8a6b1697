// Linked into every executable that links the platform layer (its target carries this object), so
// that the caches the GL driver, the OpenCL driver and OpenCV keep at their own defaults stay out
// of the account's shared folders.
//
// Left alone, Mesa keeps compiled shaders in $XDG_CACHE_HOME/mesa_shader_cache (without
// XDG_CACHE_HOME in the passwd entry's home, whatever HOME says), pocl its compiled kernels in
// $XDG_CACHE_HOME/pocl/kcache, and OpenCV the program binaries it asks the OpenCL driver for in
// $XDG_CACHE_HOME/opencv/<version>/opencl_cache. Each reads its variable when its first context or
// program is made; they are set here, before main, while the process has one thread (setenv beside
// threads that call getenv is a data race; every library constructor has run and none starts a
// thread).
//
// The caches save real time: Mesa's a GL process seconds of shader compiles; pocl's most of the
// kernel compiles of a process's first OpenCL use (0.3 s instead of 2 s for OpenCV's filters and
// colour conversions), OpenCV's the rest (0.1 s). They stay, in the application's cache folder,
// $XDG_CACHE_HOME/Zentiq. A value the user set is their choice and stays; without an absolute home
// there is no folder of ours to name, and the libraries keep their defaults. (OpenCV's cache could
// not be switched off from here: OpenCV 4.6 reads OPENCV_OPENCL_CACHE_ENABLE as it loads, and
// takes its folder variable's documented "disabled" for a folder of that name in the working one.)

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0];
}

// The application's cache folder as the platform layer names it: $XDG_CACHE_HOME/Zentiq (a
// relative XDG_CACHE_HOME is invalid and ignored), else $HOME/.cache/Zentiq; empty without an
// absolute home.
std::string ApplicationCacheFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && cache[0] == '/') return std::string(cache) + "/Zentiq";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.cache/Zentiq";
  return std::string();
}

// Mesa makes only the last folder of the path it is given, so the ones above it must exist; OpenCV
// warns on the terminal when its folder is missing. Made private, as the base directories are; a
// failure leaves the library without its cache, as it would be on its own.
void MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0700);
    if (slash == std::string::npos) return;
  }
}

// Priority 101: before the executable's own static initialisers, any of which could open a
// display or an OpenCL context.
__attribute__((constructor(101))) void SendLibraryCachesToTheApplicationFolder() {
  const std::string folder = ApplicationCacheFolder();
  if (folder.empty()) return;
  // Mesa adds "mesa_shader_cache" itself; the older name of its variable still counts.
  if (!IsSet("MESA_SHADER_CACHE_DIR") && !IsSet("MESA_GLSL_CACHE_DIR")) {
    MakeFolders(folder);
    setenv("MESA_SHADER_CACHE_DIR", folder.c_str(), 1);
  }
  if (!IsSet("POCL_CACHE_DIR")) setenv("POCL_CACHE_DIR", (folder + "/pocl").c_str(), 1);
  // OpenCV adds its device folders to the text as it is: the slash ends the folder's name.
  if (!IsSet("OPENCV_OPENCL_CACHE_DIR")) {
    const std::string openCV = folder + "/opencv/opencl_cache";
    MakeFolders(openCV);
    setenv("OPENCV_OPENCL_CACHE_DIR", (openCV + "/").c_str(), 1);
  }
}

}  // namespace
