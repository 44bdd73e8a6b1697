#pragma once
// The application's own folders under the XDG base directories, standing in for Application
// Support and the bundle's temporary folder. Paths are built from the environment at each call,
// so tests point them elsewhere with XDG_DATA_HOME and XDG_CACHE_HOME. Any thread.

#include <cstdint>
#include <string>

// The application's name, the last folder of the data folder.
inline constexpr const char* kZTApplicationName = "Zentiq";
// The smallest size in bytes of a plausible model file.
inline constexpr uint64_t ZTMinimumModelFileSize = 1048576;

// $XDG_DATA_HOME/Zentiq/<application name> ($HOME/.local/share when XDG_DATA_HOME is unset or not
// absolute), created with its parents when missing.
std::string ZTApplicationDataFolder();
// $XDG_CACHE_HOME/Zentiq/tmp ($HOME/.cache likewise); not created here.
std::string ZTApplicationTempFolder();
// The folder where exports go unless the user chose another: the user's videos folder
// (XDG_VIDEOS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, else $HOME/Videos) with a "Zentiq"
// sub-folder. Empty when no absolute folder can be found (no HOME). Not created here.
std::string ZTDefaultOutputFolder();
// The path exists and is a folder (links followed).
bool ZTIsDirectory(const std::string& path);
// The path exists and is not a folder (links followed).
bool ZTIsRegularFile(const std::string& path);
