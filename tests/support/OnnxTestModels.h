#pragma once
// Tiny ONNX models made on first use by tests/support/onnx_test_models.py (Debian's python3 with
// its onnx package). Like the media fixtures they are kept in the build tree and made once for
// all test processes: each under a folder named after a digest of its recipe and of the script,
// written under a temporary name and renamed into place.
//
//   std::string path = OnnxTestModel("resize_x2.onnx");
//   std::vector<uint8_t> bytes = OnnxTestModelBytes("resize_x2.onnx");
//
// An unknown name or a failed script run fails the calling test (the path is then empty).

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#ifndef ZENTIQ_TEST_MEDIA_DIR
#error "ZENTIQ_TEST_MEDIA_DIR names the folder that keeps the made test files"
#endif
#ifndef ZENTIQ_TEST_DATA_DIR
#error "ZENTIQ_TEST_DATA_DIR names tests/data, beside which tests/support lies"
#endif

namespace onnx_test_models {

struct Recipe {
  const char* name;
  const char* args;  // the script's recipe and its arguments
};

// New recipes go at the end.
inline const Recipe kRecipes[] = {
    // Nearest upscales; input "input" [1,3,h,w], output "output" with symbolic sizes.
    {"resize_x2.onnx", "resize 2"},
    {"resize_x4.onnx", "resize 4"},
    // "first" [1,3,4,4] and "second" [1,1,4,4] of one input [1,3,4,4].
    {"two_outputs.onnx", "two_outputs"},
    // Identity "in" -> "out", [2,3], one model per element type.
    {"identity_bool.onnx", "identity bool"},
    {"identity_int8.onnx", "identity int8"},
    {"identity_uint8.onnx", "identity uint8"},
    {"identity_int16.onnx", "identity int16"},
    {"identity_uint16.onnx", "identity uint16"},
    {"identity_int32.onnx", "identity int32"},
    {"identity_uint32.onnx", "identity uint32"},
    {"identity_int64.onnx", "identity int64"},
    {"identity_uint64.onnx", "identity uint64"},
    {"identity_float16.onnx", "identity float16"},
    {"identity_float.onnx", "identity float"},
    {"identity_double.onnx", "identity double"},
    // Bytes that are no model.
    {"not_a_model.onnx", "bytes this is no model"},
    // "output" = "input" ^ 0.8 per element, [1,3,h,w] with symbolic sizes.
    {"curve_0_8.onnx", "curve 0.8"},
    // Frame interpolation: the two-frame average by the time step, and the same with convolutions.
    {"interpolate_average.onnx", "interpolate"},
    {"interpolate_conv.onnx", "interpolate_conv"},
    // "output" = 1 - "input", [1,3,h,w] with symbolic sizes.
    {"invert.onnx", "invert"},
    // resize_x2's picture after six 32-channel convolutions: slow enough that a frame cut into
    // many tiles takes seconds.
    {"slow_x2.onnx", "slow_resize 2 6 32"},
    // Frame interpolation done wrong: the first frame at half its size, and the first frame as it is.
    {"interpolate_half.onnx", "interpolate_half"},
    {"interpolate_first.onnx", "interpolate_first"},
    // "output" = "input" per element, NaN above 1.2 (or below -1), [1,3,h,w] with symbolic sizes.
    {"nan_above_1_2.onnx", "nan_beyond -1000 1.2"},
    {"nan_below_minus_1.onnx", "nan_beyond -1 1000"},
    // "output" = sign("input") |"input"| ^ 0.8 per element, finite for any input, [1,3,h,w] with
    // symbolic sizes: a curve the SDR-to-HDR table can be built from.
    {"signed_curve_0_8.onnx", "signed_curve 0.8"},
    // "output" = "input" per element, +Inf from 1.2 on, [1,3,h,w] with symbolic sizes.
    {"inf_above_1_2.onnx", "inf_above 1.2"},
    // The picture as it came in, after three 3-channel convolutions: intermediates each the
    // size of the picture.
    {"convolved_x1.onnx", "slow_resize 1 1 3"},
    // Upscales right and wrong, input "input" [1,3,h,w], output "output" (symbolic sizes unless
    // said): the nearest x4 upscale 0.3, 12.1 and 11.9 code values brighter; mid grey; the
    // negative picture; a bicubic x4 and x2; the nearest x4 from "picture" to "answer"; declared
    // [1,3,48,80]; and with a first output "wrong", the negative, before "output".
    {"upscale_plus_0_3.onnx", "upscale offset 4 0.3"},
    {"upscale_plus_12_1_codes.onnx", "upscale offset 4 0.04745098"},
    {"upscale_plus_11_9_codes.onnx", "upscale offset 4 0.04666667"},
    {"upscale_grey.onnx", "upscale grey 4"},
    {"upscale_negative.onnx", "upscale negative 4"},
    {"upscale_cubic_x4.onnx", "upscale cubic 4"},
    {"upscale_cubic_x2.onnx", "upscale cubic 2"},
    {"upscale_renamed.onnx", "upscale renamed 4"},
    {"upscale_fixed.onnx", "upscale fixed 4 48,80"},
    {"upscale_wrong_first.onnx", "upscale wrong_first 4"},
    // The two-frame average with "BrevantoOutput" declared [1,3,64,96].
    {"interpolate_fixed.onnx", "interpolate_fixed 64 96"},
    // The nearest x4 upscale mirrored left to right.
    {"upscale_mirrored.onnx", "upscale mirrored 4"},
};

inline const char kPython[] = "/usr/bin/python3";

class Store {
 public:
  static Store& Instance() {
    static Store store;
    return store;
  }

  std::string Get(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = made_.find(name);
    if (found != made_.end()) return found->second;
    std::string path = Make(name);
    if (!path.empty()) made_[name] = path;
    return path;
  }

 private:
  // Lexically: tests/data need not exist.
  static std::string Script() {
    return (std::filesystem::path(ZENTIQ_TEST_DATA_DIR) / ".." / "support" / "onnx_test_models.py")
        .lexically_normal()
        .string();
  }

  std::string Make(const std::string& name) {
    const Recipe* recipe = nullptr;
    for (const Recipe& r : kRecipes)
      if (name == r.name) recipe = &r;
    if (!recipe) {
      ADD_FAILURE() << "no ONNX test model named " << name;
      return {};
    }
    namespace fs = std::filesystem;
    std::ifstream scriptFile(Script(), std::ios::binary);
    std::string script((std::istreambuf_iterator<char>(scriptFile)), std::istreambuf_iterator<char>());
    if (script.empty()) {
      ADD_FAILURE() << "cannot read " << Script();
      return {};
    }
    fs::path folder = fs::path(ZENTIQ_TEST_MEDIA_DIR) / "onnx" /
                      std::to_string(std::hash<std::string>{}(std::string(recipe->args) + "\n" + script));
    fs::path out = folder / name;
    std::error_code ec;
    if (fs::exists(out, ec)) return out.string();
    fs::create_directories(folder, ec);
    fs::path part = folder / ("part-" + std::to_string(::getpid()) + "-" + name);
    std::string command = std::string(kPython) + " \"" + Script() + "\" \"" + part.string() + "\" " + recipe->args + " 2>&1";
    if (std::system(command.c_str()) != 0) {
      ADD_FAILURE() << "could not make " << name << ": " << command;
      fs::remove(part, ec);
      return {};
    }
    fs::rename(part, out, ec);
    if (ec) {
      ADD_FAILURE() << "could not keep " << out << ": " << ec.message();
      return {};
    }
    return out.string();
  }

  std::mutex mutex_;
  std::map<std::string, std::string> made_;
};

}  // namespace onnx_test_models

// The path of the named model, made on first use.
inline std::string OnnxTestModel(const std::string& name) { return onnx_test_models::Store::Instance().Get(name); }

// The named model's bytes; empty when it could not be made.
inline std::vector<uint8_t> OnnxTestModelBytes(const std::string& name) {
  std::string path = OnnxTestModel(name);
  if (path.empty()) return {};
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
