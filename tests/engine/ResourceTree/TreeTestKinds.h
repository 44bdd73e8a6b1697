#pragma once
// Concrete node kinds and a file resource for the tree tests.

#include <memory>
#include <string>
#include <vector>

#include "Base/FileOperations.h"
#include "Decoder/Resource.h"
#include "support/StubResource.h"
#include "ResourceTree/Cell.h"
#include "ResourceTree/ProjectResource.h"
#include "ResourceTree/ResourceFolder.h"

// A plain node that accepts children of its own kind.
class TestCell : public Cell {
 public:
  explicit TestCell(const std::string& uuid = "") : Cell(uuid) {}
  TestCell(const TestCell& other) = default;
  std::shared_ptr<Cell> Clone(std::shared_ptr<Cell>& out) override {
    out = std::make_shared<TestCell>(*this);
    return out;
  }
  std::string TypeName() const override { return "TestCell"; }
  std::shared_ptr<Cell> CreateChild(const std::string& type, std::shared_ptr<Cell>& out) override {
    if (type == "TestCell") out = std::make_shared<TestCell>();
    return out;
  }
};

inline std::shared_ptr<TestCell> MakeCell(const std::string& title) {
  auto cell = std::make_shared<TestCell>();
  cell->SetTitle(title, false);
  return cell;
}

// A folder whose kind name is chosen, so that tests can stand in for the kinds named by text.
class TestFolder : public ResourceFolder {
 public:
  explicit TestFolder(const std::string& typeName = "ResourceFolder") : ResourceFolder(""), typeName_(typeName) {}
  TestFolder(const TestFolder& other) = default;
  std::shared_ptr<Cell> Clone(std::shared_ptr<Cell>& out) override {
    out = std::make_shared<TestFolder>(*this);
    return out;
  }
  std::string TypeName() const override { return typeName_; }
  std::shared_ptr<Cell> CreateChild(const std::string&, std::shared_ptr<Cell>& out) override { return out; }

 private:
  std::string typeName_;
};

// A resource over a real file: identity, title and path from the file; what it holds is given.
class FileResource : public StubResource {
 public:
  explicit FileResource(const std::string& path, ResourceType::Type kind = ResourceType::VIDEO, bool video = true,
                        bool audio = false, bool text = false, bool effect = false)
      : video_(video), audio_(audio), text_(text), effect_(effect) {
    SetType(kind);
    Init(path);
  }

  bool Init(const std::string& path) override {
    SetRelativePath(path);
    SetUUID(MakeFileId(path.c_str()));
    SetTitle(FileOperations::GetFileName(path));
    SetDuration(TimeKey(2000.0));
    return FileOperations::Exists(path);
  }
  bool IsSameMedia(const std::shared_ptr<Resource>& other) const override {
    return other && other->GetFullPath() == GetFullPath();
  }
  bool HasVideo() const override { return video_; }
  bool HasAudio() const override { return audio_; }
  bool HasText() const override { return text_; }
  bool HasEffect() const override { return effect_; }

 private:
  bool video_, audio_, text_, effect_;
};

// Records every event a sender delivers.
struct EventLog {
  std::vector<std::shared_ptr<EventParams>> events;
  static void Record(void* self, std::shared_ptr<EventParams> params) {
    static_cast<EventLog*>(self)->events.push_back(params);
  }
  void Listen(const std::shared_ptr<EventManagerSender>& sender) { sender->Add(&EventLog::Record, this, "log"); }
};
