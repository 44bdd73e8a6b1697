#pragma once
// The application data object as the application sets it up before it reads task lists,
// snapshots, plug-in folders and picture LUTs: one process-wide CZentiqData on a private data
// folder, with a resource library, the application plug-in manager (the host services) and a
// picture decoder. Made once per process; saving of recovery snapshots is suspended so that
// nothing runs behind a target's back.

#include <cstdlib>
#include <cstring>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "EnhanceTask/AppPluginManager.h"
#include "EnhanceTask/CZentiqData.h"
#include "FuzzTarget.h"
#include "ResourceTree/LocalResourceManager.h"

namespace fuzz {

inline void OpenImageWithOpenCV(const char* path, int* width, int* height, void** pixels) {
  cv::Mat image = cv::imread(path, cv::IMREAD_COLOR);
  if (image.empty()) return;
  cv::Mat rgba;
  cv::cvtColor(image, rgba, cv::COLOR_BGR2RGBA);
  *width = rgba.cols;
  *height = rgba.rows;
  void* copy = std::malloc(rgba.total() * 4);
  if (!copy) return;
  std::memcpy(copy, rgba.data, rgba.total() * 4);
  *pixels = copy;
}

inline std::shared_ptr<CZentiqData> AppData() {
  static const std::shared_ptr<CZentiqData> data = [] {
    const std::string folder = ProcessFolder() + "/appdata";
    WriteFile(folder + "/config.json", std::string_view("{}"));
    CZentiqData::SetInstance(CZentiqData::Create());
    std::shared_ptr<CZentiqData> instance = CZentiqData::GetInstance();
    instance->SetResourceManager(std::make_shared<LocalResourceManager>(nullptr, nullptr));
    auto plugins = std::make_shared<AppPluginManager>();
    plugins->InitStaticPlugin();
    instance->SetPluginManager(plugins);
    CZentiqData::SetHostImageCallbacks(&OpenImageWithOpenCV, [](void* pixels) { std::free(pixels); });
    instance->Init(folder);
    CZentiqData::SuspendBackup(true);
    return instance;
  }();
  return data;
}

}  // namespace fuzz
