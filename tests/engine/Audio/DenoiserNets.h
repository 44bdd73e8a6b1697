#pragma once
// Small DeepFilterNet-shaped networks and model archives, written at test time by
// make_denoiser_nets.py (ONNX from Debian's python3-onnx).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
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

// Archives made once per process and shared by the tests that ask for the same options; the
// folders go when the process ends.
inline std::string DenoiserArchive(const std::string& options) {
  static std::map<std::string, std::unique_ptr<TempFolder>> folders;
  auto& folder = folders[options];
  if (!folder) {
    folder = std::make_unique<TempFolder>();
    std::string withArchive = options;
    withArchive.insert(withArchive.size() - 1, std::string(withArchive.size() > 2 ? "," : "") + R"("archive":"model.tar.gz")");
    MakeDenoiserNets(*folder, withArchive);
  }
  return *folder / "model.tar.gz";
}
