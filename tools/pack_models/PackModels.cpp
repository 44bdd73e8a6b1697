// zentiq_pack_models: packs the plain ONNX models of the bundle's TempModels folder as resource
// packages with this installation's key (made once when missing), family by family, and writes
// each family's shipped catalogue with its update information, and an empty server list:
//
//   zentiq_pack_models <TempModels folder> <output folder>
//
// Each family (ModelFamily.h) says which files are its own, where its packages go and which
// catalogue files list them; <output>/config/serv_config.json is shared. A file that no family
// owns is an error. A run whose inputs and key file are unchanged since the last one, and whose
// packages are all still there, does nothing.
//
// Before a model is packed it is run on the engine's ONNX Runtime back-end and checked by what
// its family promises (tools/model_check): a graph that does not is refused, nothing is packed.
// Each catalogue entry's tag is "onnx-" and the start of the ONNX file's MD5, so that a new graph
// of the same name and size is a new release to a store that holds the old one.

#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Base/LogSink.h"
#include "ModelCheck.h"
#include "ModelFamily.h"
#include "ModelPackage/LzmaTask.h"
#include "ModelPackage/LzmaThread.h"
#include "ModelPackage/ResourcePackage.h"
#include "network/ZTNetworkRequest.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file's MD5 in lower-case hexadecimal.
std::string MD5OfFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ZTMD5HexOfData(data.data(), data.size());
}

// Graphs by their content: one copied over the last with its size and time kept (cp -p) is new.
// The key file by its identity, so that no digest of the key is written beside the packages.
std::string Stamp(const std::string& keyFile, const std::vector<fs::path>& sources) {
  std::ostringstream out;
  // What the packer writes: a packer that writes otherwise (tags, checks) packs again.
  out << "packer 3\n";
  struct stat st {};
  if (::stat(keyFile.c_str(), &st) == 0)
    out << "key " << st.st_dev << " " << st.st_ino << " " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec << "\n";
  for (const fs::path& source : sources) out << source.filename().string() << " " << MD5OfFile(source) << "\n";
  return out.str();
}

// Every family the packer knows, in the order their packages are made.
std::vector<ModelFamily> Families() {
  return {SuperResolutionFamily(), FrameInterpolationFamily(), InverseToneMappingFamily()};
}

// The stamp says what went in, not what is still there: a package taken away since (the
// application reads the SDR-to-HDR ones from this folder) must make the run pack again.
bool PackagesInPlace(const fs::path& output, const std::vector<fs::path>& sources) {
  const std::vector<ModelFamily> families = Families();
  for (const fs::path& source : sources) {
    const std::string key = source.stem().string();
    auto owner = std::find_if(families.begin(), families.end(), [&](const ModelFamily& f) { return f.owns(key); });
    if (owner == families.end()) return false;
    std::error_code ec;
    if (fs::symlink_status(output / owner->packageFolder / key, ec).type() != fs::file_type::regular) return false;
  }
  return true;
}

}  // namespace

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  fs::path temporary = path.string() + ".tmp";
  std::ofstream(temporary, std::ios::binary | std::ios::trunc) << text;
  fs::rename(temporary, path);
}

std::string JsonList(const std::set<std::string>& values) {
  std::string out = "[";
  for (const std::string& v : values) out += (out.size() > 1 ? "," : "") + ("\"" + v + "\"");
  return out + "]";
}

std::string CatalogueEntry(const std::string& key, const PackedModel& model) {
  return "\"" + key + "\":[\"" + model.fileName + "\",\"" + model.tag + "\"]";
}

std::string UpdateInfoJson(const std::vector<PackedModel>& models) {
  std::string out;
  for (const PackedModel& model : models) {
    char size[32];
    std::snprintf(size, sizeof(size), "%" PRIx64, model.size);
    out += (out.empty() ? "" : ",") + ("\"" + model.key + "\":[\"" + model.md5 + "\",\"" + size + "\"]");
  }
  return "{" + out + "}\n";
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <TempModels folder> <output folder>\n", argv[0]);
    return 2;
  }
  const fs::path sourceFolder = argv[1], output = argv[2];
  std::vector<fs::path> sources;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(sourceFolder, ec))
    if (entry.path().extension() == ".onnx" && entry.is_regular_file()) sources.push_back(entry.path());
  std::sort(sources.begin(), sources.end());
  if (sources.empty()) {
    std::fprintf(stderr, "pack-models: no .onnx files in %s\n", sourceFolder.c_str());
    return 1;
  }

  const std::string keyFile = PackageKeyFilePath();
  try {
    if (!fs::exists(keyFile)) {
      CreatePackageKeyFile(keyFile);
      std::printf("pack-models: made this installation's package key file %s\n", keyFile.c_str());
    }
    PackageWrapKeys keys = LoadPackageWrapKeys(keyFile);
    const std::string stamp = Stamp(keyFile, sources);
    if (ReadText(output / ".stamp") == stamp && PackagesInPlace(output, sources)) {
      std::printf("pack-models: %s is up to date\n", output.c_str());
      return 0;
    }
    fs::remove(output / ".stamp", ec);

    for (const fs::path& source : sources) {
      const std::string error = model_check::CheckModelFile(source);
      if (!error.empty()) {
        std::fprintf(stderr, "pack-models: %s does not do what its family promises: %s\n", source.c_str(),
                     error.c_str());
        return 1;
      }
    }

    const std::vector<ModelFamily> families = Families();
    std::vector<std::vector<PackedModel>> packed(families.size());
    for (const fs::path& source : sources) {
      const std::string key = source.stem().string();
      size_t owner = 0;
      while (owner < families.size() && !families[owner].owns(key)) ++owner;
      if (owner == families.size()) {
        std::fprintf(stderr, "pack-models: no model family owns %s\n", source.c_str());
        return 1;
      }
      const ModelFamily& family = families[owner];
      fs::path work = output / ".work";
      fs::remove_all(work, ec);
      fs::create_directories(work);
      auto task = std::make_shared<LzmaTask>(std::vector<std::string>{source.string()}, work.string(), "package");
      task->SetBaseFolder(sourceFolder.string());
      LzmaThread thread;
      thread.SetWrapKeys(keys);
      int maxThreads = 8;
      thread.Start(task, &maxThreads);
      thread.Join();
      if (!thread.Error().empty()) {
        std::fprintf(stderr, "pack-models: packing %s failed: %s\n", source.c_str(), thread.Error().c_str());
        return 1;
      }
      fs::create_directories(output / family.packageFolder);
      fs::path package = output / family.packageFolder / key;
      fs::rename(work / "package.brp", package);
      fs::remove_all(work, ec);
      const std::string tag = "onnx-" + MD5OfFile(source).substr(0, 16);
      packed[owner].push_back({key, key, tag, MD5OfFile(package), static_cast<uint64_t>(fs::file_size(package))});
      std::printf("pack-models: %s (%s)\n", package.c_str(), family.name.c_str());
    }
    for (size_t i = 0; i < families.size(); ++i)
      if (!packed[i].empty()) families[i].writeCatalogue(output, packed[i]);
    // No download server exists: every model the application has ships with it.
    WriteText(output / "config/serv_config.json", "{\"models\":{\"urls\":[]}}\n");
    WriteText(output / ".stamp", stamp);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pack-models: %s\n", e.what());
    return 1;
  }
  return 0;
}
