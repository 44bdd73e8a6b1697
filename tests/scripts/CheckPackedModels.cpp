// zentiq_check_packed_models <packed folder>: checks what a set-up packed against its catalogues.
// For each family, every model its catalogue lists is a package of the size and MD5 the update
// information gives, and opens with this installation's key (ZENTIQ_PACKAGE_KEY_FILE, ...); the
// local copy of the catalogue is the catalogue. Prints each fault; exit status 0 when there is
// none, 1 otherwise.

#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ModelPackage/ResourcePackage.h"
#include "network/ZTNetworkRequest.h"

namespace fs = std::filesystem;

namespace {

// Compares files under one folder with each other, collecting problems instead of stopping at the
// first. main loads the keys, then passes a table of families to CheckFamily, which reads two JSON
// files per family and joins them by model key. Problems go through Fault, whose counter decides
// the exit status at the end. The keys must load before the first family is checked, because
// opening a package needs them.
int faults = 0;

void Fault(const std::string& text) {
  std::fprintf(stderr, "check-packed-models: %s\n", text.c_str());
  ++faults;
}

// A file that cannot be opened yields an empty string, not an error, so callers have to treat
// empty as missing.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A missing file needs no test of its own: its empty text is a parse error in RapidJSON. On false
// the fault is already counted, so the caller just returns.
bool ParseObject(const fs::path& path, rapidjson::Document& document) {
  const std::string text = ReadText(path);
  document.Parse(text.c_str(), text.size());
  if (document.HasParseError() || !document.IsObject()) {
    Fault(path.string() + " is missing or no JSON object");
    return false;
  }
  return true;
}

struct Family {
  const char* catalogue;   // relative to the packed folder
  // An object from model key to a pair of strings: the MD5, then the size in hexadecimal.
  const char* updateInfo;
  const char* localCopy;   // the catalogue's copy beside the packages; null for none
  const char* packages;    // the packages' folder
};

void CheckFamily(const fs::path& root, const Family& family, const PackageWrapKeys& keys) {
  rapidjson::Document catalogue, update;
  if (!ParseObject(root / family.catalogue, catalogue) || !ParseObject(root / family.updateInfo, update)) return;
  // A difference is counted but does not end the check, as the packages can still be compared with
  // the main catalogue.
  if (family.localCopy && ReadText(root / family.localCopy) != ReadText(root / family.catalogue))
    Fault(std::string(family.localCopy) + " differs from " + family.catalogue);
  // The order matters: RapidJSON's operator[] needs an existing member, and ObjectEmpty needs an
  // object.
  if (!catalogue.HasMember("models") || !catalogue["models"].IsObject() || catalogue["models"].ObjectEmpty()) {
    Fault(std::string(family.catalogue) + " lists no models");
    return;
  }
  for (const auto& model : catalogue["models"].GetObject()) {
    const std::string key = model.name.GetString();
    if (!model.value.IsArray() || model.value.Empty() || !model.value[0].IsString()) {
      Fault(key + ": no file name in " + family.catalogue);
      continue;
    }
    // The file name comes from the catalogue's first array element, while the update information
    // is looked up by the model's key.
    const fs::path package = root / family.packages / model.value[0].GetString();
    const auto info = update.FindMember(key.c_str());
    if (info == update.MemberEnd() || !info->value.IsArray() || info->value.Size() != 2 || !info->value[0].IsString() ||
        !info->value[1].IsString()) {
      Fault(key + ": no MD5 and size in " + family.updateInfo);
      continue;
    }
    const std::string bytes = ReadText(package);
    if (bytes.empty()) {
      Fault(package.string() + " is missing or empty");
      continue;
    }
    // Base 16: "1F4" means 500 bytes, and the message below prints it in decimal.
    const unsigned long long size = std::strtoull(info->value[1].GetString(), nullptr, 16);
    if (bytes.size() != size)
      Fault(package.string() + ": " + std::to_string(bytes.size()) + " bytes, the catalogue says " + std::to_string(size));
    const std::string md5 = ZTMD5HexOfData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // An exact string comparison, so the case of the hex digits counts. It runs even after a size
    // mismatch, so one package can add several faults.
    if (md5 != info->value[0].GetString())
      Fault(package.string() + ": MD5 " + md5 + ", the catalogue says " + info->value[0].GetString());
    if (!PackageOpensWithKeys(package.string(), keys)) Fault(package.string() + " does not open with the key");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <packed folder>\n", argv[0]);
    // Status 2 keeps a wrong call apart from faults found, which give 1.
    return 2;
  }
  const fs::path root = argv[1];
  PackageWrapKeys keys;
  try {
    keys = LoadPackageWrapKeys(PackageKeyFilePath());
  } catch (const std::exception& e) {
    Fault(e.what());
    return 1;
  }
  const Family families[] = {
      {"config/sr_onnx_config.json", "config/sr_onnx_updateinfo.json", "models/config.json", "models"},
      {"config/ip_onnx_config.json", "config/ip_onnx_updateinfo.json", "interpolation/config.json", "interpolation"},
      {"model/InverseToneMapping/config.json", "model/InverseToneMapping/updateinfo.json", nullptr,
       "model/InverseToneMapping"},
  };
  for (const Family& family : families) CheckFamily(root, family, keys);
  if (fs::exists(root / ".work")) Fault("a packing's work folder was left behind");
  // A folder of this name does not count as the stamp.
  if (!fs::is_regular_file(root / ".stamp")) Fault("no stamp: the last packing did not finish");
  if (faults == 0) std::printf("check-packed-models: every package matches its catalogue\n");
  return faults == 0 ? 0 : 1;
}
