#pragma once
// Shared by the title tests: the process-wide font manager built once over DejaVu only (a
// fontconfig file of the tests' own), and JSON text helpers.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <rapidjson/document.h>

#include "Base/ValueJson.h"
#include "TextEngine/FontManager.h"
#include "support/TempFolder.h"

namespace titletest {

inline brevanto::FontManager& Fonts() {
  static TempFolder folder;
  static bool built = [] {
    const std::filesystem::path conf = std::filesystem::path(folder.Path()) / "fonts.conf";
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                        << "<cachedir>" << (std::filesystem::path(folder.Path()) / "cache").string() << "</cachedir>\n</fontconfig>\n";
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    brevanto::FontManager::Instance().Init("en", {}, nullptr);
    return true;
  }();
  (void)built;
  return brevanto::FontManager::Instance();
}

// The style preset folders of the process (the preset tree loads once): built-in and user.
inline const std::string& PresetBase(bool user) {
  static TempFolder builtin, mine;
  static const std::string paths[2] = {builtin.Path(), mine.Path()};
  return paths[user ? 1 : 0];
}

inline std::string Text(const rapidjson::Value& value) { return CompactJsonText(value); }

inline std::unique_ptr<rapidjson::Document> Parse(const std::string& text) {
  auto doc = std::make_unique<rapidjson::Document>();
  doc->Parse(text.c_str(), text.size());
  if (doc->HasParseError()) throw std::runtime_error("test JSON does not parse: " + text);
  return doc;
}

}  // namespace titletest
