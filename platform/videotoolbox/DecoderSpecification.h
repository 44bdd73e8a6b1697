#pragma once
// What a caller tells the layer about a stream beyond its codec and size: whether a hardware
// decoder is wanted, the codec's configuration records keyed by their atom name ("avcC",
// "vpcC", "hvcC"), and a smaller size to decode at. The same record serves as a session's
// decoder setup record and as a format description's extensions.
//
// A plain value: copy it freely; not synchronised.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class DecoderSpecification {
 public:
  // A hardware decoder is tried when one opens; the session falls back to software otherwise.
  bool enableHardware = false;
  // Asks for hardware only. This layer still decodes in software when no hardware decoder
  // opens (it is the only decoder there may be), and the session says so.
  bool requireHardware = false;

  // Replaces the record stored under key.
  void SetAtom(const std::string& key, std::vector<uint8_t> data);
  // The record stored under key, or null.
  const std::vector<uint8_t>* FindAtom(const std::string& key) const;
  const std::map<std::string, std::vector<uint8_t>>& Atoms() const { return atoms_; }

  // Decoding at width x height in place of the coded size. Sizes of 0 or less are refused.
  bool SetReducedResolution(int width, int height);
  void RemoveReducedResolution();
  bool HasReducedResolution() const { return reducedWidth_ > 0; }
  int ReducedWidth() const { return reducedWidth_; }    // 0 when not set
  int ReducedHeight() const { return reducedHeight_; }  // 0 when not set

 private:
  std::map<std::string, std::vector<uint8_t>> atoms_;
  int reducedWidth_ = 0;
  int reducedHeight_ = 0;
};
