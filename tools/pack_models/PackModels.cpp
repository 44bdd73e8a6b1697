// zentiq_pack_models: packs the plain ONNX super-resolution models of the bundle's TempModels
// folder as resource packages with this installation's key (made once when missing), and writes
// the shipped ONNX super-resolution catalogue, its update information and an empty server list:
//
//   zentiq_pack_models <TempModels folder> <output folder>
//
// Output: <output>/models/<key> (packages, seeded into the model store at start-up) with the
// local catalogue copy <output>/models/config.json, and <output>/config/{serv_config.json,
// sr_onnx_config.json, sr_onnx_updateinfo.json}. A run whose inputs and key file are unchanged
// since the last one does nothing.

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Base/LogSink.h"
#include "ModelPackage/LzmaTask.h"
#include "ModelPackage/LzmaThread.h"
#include "ModelPackage/ResourcePackage.h"
#include "network/ZTNetworkRequest.h"

namespace fs = std::filesystem;

namespace {

std::string Stamp(const std::string& keyFile, const std::vector<fs::path>& sources) {
  std::ostringstream out;
  struct stat st {};
  if (::stat(keyFile.c_str(), &st) == 0)
    out << "key " << st.st_dev << " " << st.st_ino << " " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec << "\n";
  for (const fs::path& source : sources) {
    std::error_code ec;
    out << source.filename().string() << " " << fs::file_size(source, ec) << " "
        << fs::last_write_time(source, ec).time_since_epoch().count() << "\n";
  }
  return out.str();
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

// The file's MD5 in lower-case hexadecimal, read in pieces.
std::string MD5OfFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ZTMD5HexOfData(data.data(), data.size());
}

}  // namespace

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
    if (ReadText(output / ".stamp") == stamp) {
      std::printf("pack-models: %s is up to date\n", output.c_str());
      return 0;
    }
    fs::remove(output / ".stamp", ec);
    fs::create_directories(output / "models");

    std::set<std::string> styles, scales;
    std::string models, updateInfo;
    for (const fs::path& source : sources) {
      const std::string key = source.stem().string();  // "VIDEO-MoDetail_x4"
      size_t cut = key.rfind('_');
      if (cut == std::string::npos) continue;
      styles.insert(key.substr(0, cut));
      scales.insert(key.substr(cut + 1));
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
      fs::path package = output / "models" / key;
      fs::rename(work / "package.brp", package);
      fs::remove_all(work, ec);
      char size[32];
      std::snprintf(size, sizeof(size), "%" PRIx64, static_cast<uint64_t>(fs::file_size(package)));
      models += (models.empty() ? "" : ",") + ("\"" + key + "\":[\"" + key + "\",\"onnx\"]");
      updateInfo += (updateInfo.empty() ? "" : ",") + ("\"" + key + "\":[\"" + MD5OfFile(package) + "\",\"" + size + "\"]");
      std::printf("pack-models: %s\n", package.c_str());
    }
    std::string catalogue = "{\"arguments\":{\"options\":[\"style\",\"scale\"],\"style\":" + JsonList(styles) +
                            ",\"scale\":" + JsonList(scales) + "},\"models\":{" + models + "}," +
                            "\"titles\":{\"style_VIDEO-MoDetail\":{\"en\":[\"More Detail\",\"Sharper detail\"]}," +
                            "\"style_VIDEO-smooth\":{\"en\":[\"Smooth\",\"Softer, cleaner surfaces\"]}}}\n";
    WriteText(output / "config/sr_onnx_config.json", catalogue);
    WriteText(output / "config/sr_onnx_updateinfo.json", "{" + updateInfo + "}\n");
    // No download server exists: every model the application has ships with it.
    WriteText(output / "config/serv_config.json", "{\"models\":{\"urls\":[]}}\n");
    WriteText(output / "models/config.json", catalogue);
    WriteText(output / ".stamp", stamp);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pack-models: %s\n", e.what());
    return 1;
  }
  return 0;
}
