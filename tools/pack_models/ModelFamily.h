#pragma once
// One family of shipped models as the packer sees it: which plain ONNX files of the TempModels
// folder are its own, where their packages go, and the catalogue files that list them. Each
// family lives in a file of its own (PackSuperResolution.cpp, ...) and is named in the list of
// Families() in PackModels.cpp.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

struct PackedModel {
  std::string key;                // the ONNX file's stem: the model name of the catalogue
  std::string fileName;           // the package's file name in its family's folder
  std::string tag;                // the catalogue's tag: names the release, from the ONNX file's content
  std::string md5;                // of the package, lower-case hexadecimal
  uint64_t size = 0;              // of the package, in bytes
};

struct ModelFamily {
  std::string name;                                  // for the packer's messages
  std::function<bool(const std::string& stem)> owns;  // true for the family's ONNX files
  std::filesystem::path packageFolder;               // relative to the output folder
  // Writes the family's catalogue files under the output folder from its packed models, in
  // ascending key order.
  std::function<void(const std::filesystem::path& output, const std::vector<PackedModel>& models)> writeCatalogue;
};

// Helpers the families share.
void WriteText(const std::filesystem::path& path, const std::string& text);
std::string JsonList(const std::set<std::string>& values);
// {"<key>":["<md5>","<size in hexadecimal>"],...}, the update information of a catalogue.
std::string UpdateInfoJson(const std::vector<PackedModel>& models);
// "<key>":["<file name>","<tag>"], one member of a catalogue's "models".
std::string CatalogueEntry(const std::string& key, const PackedModel& model);

ModelFamily SuperResolutionFamily();
ModelFamily FrameInterpolationFamily();
ModelFamily InverseToneMappingFamily();
