// Model packages, built around a fuzzed file list and payload: the list ("==> list", the JSON
// array of {"path", "size"}) and the payload ("==> payload") are compressed, sealed and headed
// as the packer does, with fixed keys, then unpacked into memory, or into an extract folder when
// the first line says "files". "==> raw" replaces the whole package file (header included).
#include <atomic>
#include <cstring>
#include <memory>

#include "FuzzTarget.h"
#include "ModelPackage/LzmaBuffer.h"
#include "ModelPackage/LzmaTask.h"
#include "ModelPackage/LzmaThread.h"
#include "ModelPackage/ResourcePackage.h"

namespace model_package {

PackageWrapKeys Keys() {
  PackageWrapKeys keys;
  for (int i = 0; i < 16; ++i) {
    keys.key[i] = static_cast<unsigned char>(0x11 + i);
    keys.iv[i] = static_cast<unsigned char>(0x51 + 3 * i);
  }
  return keys;
}

std::string Seal(const std::string& list, const std::string& payload) {
  const std::string plain = list + payload;
  std::vector<uint8_t> packed = CompressM2M(reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
  unsigned char header[kPackageHeaderBytes] = {};
  std::memcpy(header, kPackageMagic, 4);
  fuzz::PutU64(header + 4, list.size());
  const unsigned char dataKey[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  const unsigned char dataIv[16] = {'f', 'e', 'd', 'c', 'b', 'a', '9', '8', '7', '6', '5', '4', '3', '2', '1', '0'};
  WrapPackageBlock(Keys(), dataKey, header + 12);
  WrapPackageBlock(Keys(), dataIv, header + 28);
  std::string sealed(packed.size(), '\0');
  PackageCipher cipher(dataKey, dataIv, true);
  cipher.Update(packed.data(), packed.size(), reinterpret_cast<unsigned char*>(sealed.data()));
  return std::string(reinterpret_cast<const char*>(header), sizeof header) + sealed;
}

}  // namespace model_package

ZENTIQ_FUZZ_TARGET(model_package) {
  fuzz::ClearScratch();
  std::string options, list, payload, raw;
  bool haveRaw = false;
  for (auto& [name, body] : fuzz::SplitFiles(data, size)) {
    if (name.empty()) options = body.substr(0, body.find('\n'));
    if (name == "list") list = body;
    if (name == "payload") payload = body;
    if (name == "raw") raw = body, haveRaw = true;
  }
  const std::string path = fuzz::Scratch() + "/model.brp";
  fuzz::WriteFile(path, haveRaw ? raw : model_package::Seal(list, payload));
  auto task = std::make_shared<LzmaTask>(path, "", LzmaTask::DECOMPRESS);
  std::atomic<uint64_t> counter{0};
  int maxThreads = 1;
  // The run fills holder until Join.
  std::shared_ptr<LzmaData> holder;
  LzmaThread thread;
  thread.SetWrapKeys(model_package::Keys());
  if (options.find("files") != std::string::npos) {
    task->SetExtractFolder(fuzz::Scratch() + "/extract");
    thread.Start(task, &counter, &maxThreads);
  } else {
    thread.StartToMemory(task, &counter, holder, &maxThreads);
  }
  thread.Join();
  (void)thread.Error();
  return 0;
}

ZENTIQ_FUZZ_SEEDS(model_package) {
  // The packer's own output, then the same files in the fuzzed form.
  const std::string in = fuzz::ProcessFolder() + "/package-in";
  fuzz::WriteFile(in + "/a.bin", std::string(300, 'a'));
  fuzz::WriteFile(in + "/sub/c.onnx", std::string("\x08\x07\x12\x04onnx", 8));
  fuzz::WriteFile(in + "/empty.bin", std::string());
  auto task = std::make_shared<LzmaTask>(std::vector<std::string>{in + "/a.bin", in + "/empty.bin", in + "/sub/c.onnx"},
                                         fuzz::ProcessFolder(), "model");
  task->SetBaseFolder(in);
  task->SetDataKeyAndIv("0123456789abcdef", "fedcba9876543210");
  LzmaThread thread;
  thread.SetWrapKeys(model_package::Keys());
  int maxThreads = 1;
  thread.Start(task, &maxThreads);
  thread.Join();
  const std::string package = fuzz::ReadFile(fuzz::ProcessFolder() + "/model.brp");
  if (!package.empty()) fuzz::WriteFile(folder + "/packed-raw", fuzz::JoinFiles({{"", "memory"}, {"raw", package}}));
  const std::string list = task->ToJsonString();
  const std::string payload = std::string(300, 'a') + std::string("\x08\x07\x12\x04onnx", 8);
  fuzz::WriteFile(folder + "/three-files", fuzz::JoinFiles({{"", "memory"}, {"list", list}, {"payload", payload}}));
  fuzz::WriteFile(folder + "/three-files-to-folder", fuzz::JoinFiles({{"", "files"}, {"list", list}, {"payload", payload}}));
}
