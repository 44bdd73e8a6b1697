#include "fs/ApplicationFolders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// XDG: a relative value is invalid and is ignored.
std::string XdgBase(const char* variable, const char* fallbackBelowHome) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] ? home : "/tmp") + "/" + fallbackBelowHome;
}

std::string Home() {
  const char* home = std::getenv("HOME");
  return home && home[0] == '/' ? home : std::string();
}

// The value of XDG_VIDEOS_DIR in user-dirs.dirs: a double-quoted "$HOME/..." or absolute path
// (the file's only two forms); empty when missing or in another form.
std::string UserVideosFolder() {
  // A real file holds a dozen short lines: anything far larger is not one.
  constexpr std::streamsize kMaxBytes = 64 * 1024;
  // No file without a home: XdgBase's /tmp fallback is writable by every local user, who could
  // choose where exports go.
  std::string configFolder;
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  if (configHome && configHome[0] == '/') {
    configFolder = configHome;
  } else if (const std::string home = Home(); !home.empty()) {
    configFolder = home + "/.config";
  } else {
    return {};
  }
  std::ifstream file(configFolder + "/user-dirs.dirs", std::ios::binary);
  if (!file) return {};
  std::string text(kMaxBytes, '\0');
  file.read(text.data(), kMaxBytes);
  text.resize(static_cast<size_t>(file.gcount()));
  std::string found;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(begin, end - begin);
    begin = end + 1;
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 15, "XDG_VIDEOS_DIR=") != 0) continue;
    std::string value = line.substr(start + 15);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    std::string path;
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
      const std::string home = Home();
      if (home.empty()) continue;
      path = home + value.substr(5);
    } else if (!value.empty() && value[0] == '/') {
      path = value;
    } else {
      continue;
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    found = path;  // the last assignment wins, as in a shell
  }
  return found;
}

}  // namespace

std::string ZTDefaultOutputFolder() {
  std::string videos = UserVideosFolder();
  if (videos.empty()) {
    const std::string home = Home();
    if (home.empty()) return {};
    videos = home + "/Videos";
  }
  return (videos == "/" ? std::string() : videos) + "/" + kZTApplicationName;
}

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
