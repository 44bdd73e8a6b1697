#pragma once
// A DeepFilterNet model archive read into memory: the three networks' ONNX bytes and the parsed
// configuration. Member paths are only compared with the expected names, never used as file names.

#include <map>
#include <string>
#include <string_view>

// Named sections of key/value text, as read from "config.ini".
class DenoiserConfig {
 public:
  using Section = std::map<std::string, std::string>;
  std::map<std::string, Section> sections;

  const Section* Find(const std::string& section) const;
  // Throws "Missing section <name>" / "Missing key <key> in section <name>".
  const std::string& Get(const std::string& section, const std::string& key) const;
  bool Has(const std::string& section, const std::string& key) const;
  size_t GetSize(const std::string& section, const std::string& key) const;
  float GetFloat(const std::string& section, const std::string& key) const;
  // Section "df", else "deepfilternet".
  size_t GetSizeDfElseDeepFilterNet(const std::string& key) const;
};

struct DenoiserModel {
  DenoiserConfig config;
  std::string encoder_bytes;
  std::string erb_decoder_bytes;
  std::string df_decoder_bytes;
};

// Largest member read into memory: a network, and the two text members.
inline constexpr size_t kMaxDenoiserNetworkBytes = 64u << 20;
inline constexpr size_t kMaxDenoiserTextBytes = 1u << 20;

// Reads a gzip tar archive in one forward pass. Throws DenoiserException with "Could not open model
// tar file.", "Could not extract models from tar file.", "Could not open model tar entry." (also for
// a member over its size cap), "Could not load config from tar file." or "Could not read version.txt".
DenoiserModel LoadDenoiserModel(const std::string& path);

bool IsValidUtf8(std::string_view text);
