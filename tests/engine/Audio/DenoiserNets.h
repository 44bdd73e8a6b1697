#pragma once
// Small DeepFilterNet-shaped networks and model archives, written at test time by
// make_denoiser_nets.py (ONNX from Debian's python3-onnx).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <vector>
#include <string>

#include "support/TempFolder.h"

// Writes enc.onnx, erb_dec.onnx, df_dec.onnx, config.ini and version.txt (and an archive when the
// options name one) into `folder`; options is the script's JSON object.
inline void MakeDenoiserNets(const TempFolder& folder, const std::string& options) {
  const std::string command = std::string("/usr/bin/python3 " ZENTIQ_AUDIO_TEST_SCRIPTS "/make_denoiser_nets.py '") +
                              folder.Path() + "' '" + options + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Archives made once per process, the known variants in one run of the script (it starts slowly);
// the folder goes when the process ends.
inline std::string DenoiserArchive(const std::string& options) {
  static const std::vector<std::string> kKnown = {
      "{}", R"({"lsnr":40})", R"({"lsnr":-20})", R"({"gain":0.5,"coef":0.5})",
      R"({"model_type":"deepfilternet2"})", R"({"config_extra":"[df]\ndf_order = 6\n"})"};
  static TempFolder folder;
  static std::map<std::string, std::string> archives;
  auto make = [&](const std::vector<std::string>& list) {
    std::string json = "[";
    for (const std::string& options : list) {
      const std::string name = "model" + std::to_string(archives.size()) + ".tar.gz";
      std::string withArchive = options;
      withArchive.insert(withArchive.size() - 1, std::string(options.size() > 2 ? "," : "") + "\"archive\":\"" + name + "\"");
      json += (json.size() > 1 ? "," : "") + withArchive;
      archives[options] = folder / name;
    }
    MakeDenoiserNets(folder, json + "]");
  };
  if (archives.empty()) make(kKnown);
  if (!archives.count(options)) make({options});
  return archives.at(options);
}
