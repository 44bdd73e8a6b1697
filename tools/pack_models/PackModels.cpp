// zentiq_pack_models: packs the plain ONNX models of the bundle's TempModels folder as resource
// packages with this installation's key (made once when missing), family by family, and writes
// each family's shipped catalogue with its update information, and an empty server list:
//
//   zentiq_pack_models <TempModels folder> <output folder>
//
// Each family (ModelFamily.h) says which files are its own, where its packages go and which
// catalogue files list them; <output>/config/serv_config.json is shared. A file that no family
// owns is an error. Each package's size and MD5 are recorded beside the stamp of the inputs
// (<output>/.stamp); a run whose inputs and key file are unchanged since the last one packs again
// only the packages that are gone or that the model judge (model_mgr/ZTModelPackageJudge.h) no
// longer finds as recorded, and one with all in place does nothing.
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
#include <map>
#include <memory>
#include <optional>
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
#include "model_mgr/ZTModelPackageJudge.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string MD5OfFile(const fs::path& path) { return ZTFileMD5(path.string()); }

// Graphs by their content: one copied over the last with its size and time kept (cp -p) is new.
// The key file by its identity, so that no digest of the key is written beside the packages.
std::string Stamp(const std::string& keyFile, const std::vector<fs::path>& sources) {
  std::ostringstream out;
  // What the packer writes: a packer that writes otherwise (tags, checks, records) packs again.
  out << "packer 4\n";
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

// The record file: the stamp of the inputs, then one line "package <key> <size> <md5>" for each
// package made from them. The records of a run whose inputs were others say nothing.
std::map<std::string, ZTPackageRecord> RecordsOf(const std::string& text, const std::string& stamp) {
  std::map<std::string, ZTPackageRecord> records;
  if (text.compare(0, stamp.size(), stamp) != 0) return records;
  std::istringstream lines(text.substr(stamp.size()));
  std::string word, key, md5;
  uint64_t size = 0;
  while (lines >> word >> key >> size >> md5)
    if (word == "package") records[key] = {size, md5};
  return records;
}

// The judge's verdict in the packer's words.
std::string JudgedFault(const ZTPackageVerdict& verdict) {
  using Fault = ZTPackageVerdict::Fault;
  switch (verdict.fault) {
    case Fault::kNotAFile: return "a " + verdict.detail + " is there";
    case Fault::kNoPackage: return "it is no model package";
    case Fault::kOtherKey: return "it does not open with this installation's key";
    case Fault::kDamagedInside: return "it is damaged: " + verdict.detail;
    case Fault::kNone:
    case Fault::kMissing: break;
  }
  return "it is gone";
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
    const std::map<std::string, ZTPackageRecord> records = RecordsOf(ReadText(output / ".stamp"), stamp);
    const std::vector<ModelFamily> families = Families();

    // Each package is judged as the application judges it: one that is gone, or is no longer of
    // the size and digest recorded when it was made (damaged, cut short, replaced), is packed again.
    struct Planned {
      fs::path source;
      size_t family = 0;
      std::optional<PackedModel> kept;  // the package in place, as recorded
    };
    std::vector<Planned> plan;
    bool anyToPack = false;
    for (const fs::path& source : sources) {
      const std::string key = source.stem().string();
      size_t owner = 0;
      while (owner < families.size() && !families[owner].owns(key)) ++owner;
      if (owner == families.size()) {
        std::fprintf(stderr, "pack-models: no model family owns %s\n", source.c_str());
        return 1;
      }
      Planned planned{source, owner, std::nullopt};
      auto record = records.find(key);
      if (record != records.end()) {
        const fs::path package = output / families[owner].packageFolder / key;
        const ZTPackageVerdict verdict = ZTJudgeModelPackage(package.string(), &keys, record->second);
        if (verdict.asRecorded) {
          planned.kept = PackedModel{key, key, "onnx-" + MD5OfFile(source).substr(0, 16), record->second.md5,
                                     record->second.size};
        } else if (verdict.fault != ZTPackageVerdict::Fault::kMissing) {
          std::printf("pack-models: %s is not the package that was made (%s): packing it again\n", package.c_str(),
                      verdict.whole() ? "its bytes differ" : JudgedFault(verdict).c_str());
        }
      }
      anyToPack = anyToPack || !planned.kept;
      plan.push_back(std::move(planned));
    }
    if (!anyToPack) {
      std::printf("pack-models: %s is up to date\n", output.c_str());
      return 0;
    }
    fs::remove(output / ".stamp", ec);

    for (const Planned& planned : plan) {
      if (planned.kept) continue;
      const std::string error = model_check::CheckModelFile(planned.source);
      if (!error.empty()) {
        std::fprintf(stderr, "pack-models: %s does not do what its family promises: %s\n", planned.source.c_str(),
                     error.c_str());
        return 1;
      }
    }

    std::vector<std::vector<PackedModel>> packed(families.size());
    std::string recorded = stamp;
    for (const Planned& planned : plan) {
      const fs::path& source = planned.source;
      const std::string key = source.stem().string();
      const ModelFamily& family = families[planned.family];
      if (planned.kept) {
        packed[planned.family].push_back(*planned.kept);
        recorded += "package " + key + " " + std::to_string(planned.kept->size) + " " + planned.kept->md5 + "\n";
        continue;
      }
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
        fs::remove_all(work, ec);
        std::fprintf(stderr, "pack-models: packing %s failed: %s\n", source.c_str(), thread.Error().c_str());
        return 1;
      }
      fs::create_directories(output / family.packageFolder);
      fs::path package = output / family.packageFolder / key;
      // A folder or a link in the package's place is moved, never written into or through.
      const fs::file_type there = fs::symlink_status(package, ec).type();
      if (there != fs::file_type::not_found && there != fs::file_type::regular) fs::remove_all(package);
      fs::rename(work / "package.brp", package);
      fs::remove_all(work, ec);
      const std::string tag = "onnx-" + MD5OfFile(source).substr(0, 16);
      PackedModel model{key, key, tag, MD5OfFile(package), static_cast<uint64_t>(fs::file_size(package))};
      packed[planned.family].push_back(model);
      recorded += "package " + key + " " + std::to_string(model.size) + " " + model.md5 + "\n";
      std::printf("pack-models: %s (%s)\n", package.c_str(), family.name.c_str());
    }
    for (size_t i = 0; i < families.size(); ++i)
      if (!packed[i].empty()) families[i].writeCatalogue(output, packed[i]);
    // No download server exists: every model the application has ships with it.
    WriteText(output / "config/serv_config.json", "{\"models\":{\"urls\":[]}}\n");
    WriteText(output / ".stamp", recorded);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pack-models: %s\n", e.what());
    return 1;
  }
  return 0;
}
