#include "fs/ApplicationFolders.h"

#include <cstdlib>
#include <filesystem>

namespace {

// XDG: a relative value is invalid and is ignored.
std::string XdgBase(const char* variable, const char* fallbackBelowHome) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] ? home : "/tmp") + "/" + fallbackBelowHome;
}

}  // namespace

std::string ZTApplicationDataFolder() {
  std::string folder = XdgBase("XDG_DATA_HOME", ".local/share") + "/Zentiq/" + kZTApplicationName;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder;
}

std::string ZTApplicationTempFolder() { return XdgBase("XDG_CACHE_HOME", ".cache") + "/Zentiq/tmp"; }

bool ZTIsDirectory(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

bool ZTIsRegularFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec);
}
