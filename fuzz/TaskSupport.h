#pragma once
// What the task list and recovery snapshot targets share: a small clip in the library, so that
// saved tasks find their media and their readers go on past the resource lookup into the encoder
// configuration and the block attribute; and saved tasks written by the program's own writers.
//
// An input kept in the corpus cannot know the private folder of the process that replays it, in
// which the clip and the tasks' temporary folders are: it says kFolderToken instead, which
// WithFolder replaces with that folder before the input is read.

#include <rapidjson/document.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "AppSupport.h"
#include "Attribute/BlockAttribute/Block.h"
#include "Base/ValueJson.h"
#include "Decoder/Resource.h"
#include "Encoder/EncoderEnums.h"
#include "Encoder/IEncoderConfig.h"
#include "EnhanceTask/EnhanceTask.h"
#include "EnhanceTask/TaskAttribute.h"
#include "FuzzTarget.h"
#include "OpenGL/GLController/SimpleCropper.h"
#include "ResourceTree/LocalResourceManager.h"
#include "ResourceTree/PackResource.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditor.h"
#include "common/ImageAIEffects/FrameInterpolation/IVideoFrameInterpolation.h"
#include "common/ImageAIEffects/InverseTM/IInverseTM.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/Rect2DInfo.h"

namespace fuzz {

inline constexpr std::string_view kFolderToken = "$ZENTIQ_FUZZ_FOLDER";

inline const std::string& ClipPath() {
  static const std::string path = [] {
    // The tasks' temporary folders, where their saved files must be to be kept.
    EnhanceTask::SetCommonExportPath(ProcessFolder() + "/export");
    const std::string folder = ProcessFolder() + "/media";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/clip.mp4";
    Ffmpeg("-f lavfi -i testsrc2=s=64x48:r=10:d=0.5 -f lavfi -i sine=d=0.5 -c:v libx264 -c:a aac -shortest '" + file +
           "'");
    return file;
  }();
  return path;
}

// The clip as the library holds it, put back when a target emptied the library; null when the
// clip could not be made.
inline std::shared_ptr<Resource> Clip() {
  static std::shared_ptr<PackResource> kept;
  std::shared_ptr<LocalResourceManager> library = AppData()->GetResourceManager();
  const std::string id = MakeFileId(ClipPath().c_str());
  if (std::shared_ptr<PackResource> found = library->FindPackResource(id)) return found->GetResource();
  if (!kept) {
    std::vector<std::string> paths{ClipPath()};
    library->LoadFiles(paths, 10000, 10000);
    kept = library->FindPackResource(id);
    if (!kept) return nullptr;
    // A file the user added, so that the snapshot names it.
    kept->SetTransient(false);
  } else {
    std::shared_ptr<PackResource> pack = kept;
    std::shared_ptr<LocalResourceFolder> root;
    library->AddResource(pack, root, false, "");
  }
  return kept->GetResource();
}

inline std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// An input's text with this process's folder for kFolderToken.
inline std::string WithFolder(const uint8_t* data, size_t size) {
  ClipPath();
  return Replaced(std::string(reinterpret_cast<const char*>(data), size), kFolderToken, ProcessFolder());
}

// A seed's text with kFolderToken for this process's folder.
inline std::string WithFolderToken(const std::string& text) { return Replaced(text, ProcessFolder(), kFolderToken); }

// Saved tasks over the clip, each as EnhanceTask::Serialize writes it: one as the user adds it;
// one cropped, with keys on its colour temperature, trimmed and interpolated, stopped in its
// first stage; one that failed, brightened to HDR and exported at an average bitrate. The run's
// fields are set in the JSON, as a run leaves them.
inline std::vector<std::shared_ptr<EnhanceTask>> SavedTasks() {
  std::vector<std::shared_ptr<EnhanceTask>> tasks;
  std::shared_ptr<Resource> clip = Clip();
  if (!clip) return tasks;
  for (int kind = 0; kind < 3; ++kind) {
    auto block = std::make_shared<Block>(clip);
    TaskAttribute attribute(clip);
    attribute.blockAttribute = block->GetBlockAttribute();
    attribute.encoderConfig = CreateEncoderConfig(false);
    attribute.exportPath = ProcessFolder() + "/out";
    attribute.exportFile = "clip_enhanced";
    if (kind == 1) {
      if (auto cropper = block->GetEffect<SimpleCropper>()) {
        cropper->GetEnableSetting()->SetValue(TimeKey(0.0), true);
        cropper->GetRectSetting()->SetValue(TimeKey(0.0), Rect2DInfo(PairF(0.25, 0.75), PairF(0.5, 0.5), 0.0));
      }
      if (auto color = block->GetEffect<ColorEditor>()) {
        auto temperature = std::dynamic_pointer_cast<EffectSetting<ValueKey>>(color->FindSetting("temperature"));
        if (temperature) {
          temperature->SetKeyTime(TimeKey(0.0));
          temperature->SetKeyTime(TimeKey(300.0));
          temperature->SetValue(TimeKey(300.0), ValueKey(20.0));
        }
      }
      if (auto interpolation = block->GetEffect<IVideoFrameInterpolation>()) {
        interpolation->SetEnabled(true);
        interpolation->SetTargetFps(Rational(50, 1));
      }
      attribute.start = TimeKey(100.0);
      attribute.end = TimeKey(400.0);
    }
    if (kind == 2) {
      if (auto hdr = block->GetEffect<IInverseTM>()) {
        hdr->GetEnableSetting()->SetValue(TimeKey(0.0), true);
        hdr->GetStyleSetting()->SetValue(TimeKey(0.0), std::string("itm-bright"));
      }
      attribute.encoderConfig->SetHDR(true);
      attribute.encoderConfig->SetBitrateMode(BITRATE_MODE_ABR);
      attribute.encoderConfig->SetBitrate(2000000);
    }
    std::shared_ptr<EnhanceTask> task = EnhanceTask::Create(attribute, nullptr);
    if (kind != 0) {
      rapidjson::Document doc;
      rapidjson::Value saved = task->Serialize(doc);
      auto& allocator = doc.GetAllocator();
      const std::string folder = EnhanceTask::TempDirFor(task->GetUuid());
      saved["CurrentState"].SetInt(kind == 1 ? TASK_PROCESSING : TASK_ERROR);
      saved["Progress"].SetDouble(kind == 1 ? 42.5 : 70.0);
      saved["Error"].SetInt(kind == 1 ? 0 : 13);
      saved["LastTempFileName"].SetString(kind == 1 ? "vsr.mp4" : "vfi.mp4", allocator);
      saved["ProcessState"].AddMember("vsr", kind == 2, allocator);
      if (kind == 2) {
        saved["ProcessedFiles"].AddMember("vsr", rapidjson::Value((folder + "vsr.mp4").c_str(), allocator), allocator);
        saved["ProcessState"].AddMember("vfi", false, allocator);
      }
      task->Unserialize(saved);
    }
    tasks.push_back(task);
  }
  return tasks;
}

}  // namespace fuzz
