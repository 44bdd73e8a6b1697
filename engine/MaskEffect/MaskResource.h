#pragma once
// The built-in mask plug-in: the entries of the mask folder become shape resources (MaskChildRes),
// kept in one process-wide list in load order. A resource's position in that list is its shape
// kind: shape effects store it and the mask control picks its shape handler by it.
//
// The mask folder is the host service "GetStaticMaskEffect"'s answer + "/Buildin/filter", in the
// plug-in folder format read by EffectResItemLoader; an entity's "shader" is a path inside the mask
// folder whose "single_shader" and "multiple_shader" siblings hold the shape's shaders (a path that
// leaves the folder gives no resource).
//
// Threads: InitBuildinMaskPlugin runs once on the start-up thread before the first mask effect is
// made; afterwards the lists are only read.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Decoder/EffectResource.h"
#include "PluginManager/IEffectPlugin.h"
#include "PluginManager/PluginPlatformServices.h"

class PluginItem;
class PluginItemRoot;

// "GetStaticMaskEffect": the folder that holds "Buildin/filter" for masks.
struct StaticMaskEffectRequest {
  std::string folder;
};

class MaskChildRes : public VideoEffectResource {
 public:
  MaskChildRes();
  ~MaskChildRes() override;

  // Stores the shader path as the relative path; true.
  bool Init(const std::string& path) override;
  std::shared_ptr<HostImage> CreateThumbnail(std::shared_ptr<HostImage>& image) override;
  void CancelCreateThumbnail(std::shared_ptr<HostImage>& image) override;
  // A new MaskChildEffect; settings in file time when the block has a speed curve.
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;

  std::string maskName;  // the plug-in (folder entry) name
};

class MaskPlugin : public IEffectPlugin {
 public:
  explicit MaskPlugin(std::string name);
  ~MaskPlugin() override;

  const std::string& GetPluginName() const { return name_; }
  // The resource of the plug-in's own entry whatever the name; null without an entry or without
  // the mask folder service.
  std::shared_ptr<Resource> CreateResource(const std::string& name) override;
  // The plug-in name alone.
  std::vector<std::string> GetEffects() override;
  // The entry's menu position (GetFoldersAndMenu of the item loader); empty without an entry.
  std::vector<std::string> GetFoldersAndMenu(std::string* menu) override;
  // Sets the pointer to null.
  void ReleaseResource(std::shared_ptr<Resource>& resource) override;

 private:
  std::string name_;
  PluginItem* item_ = nullptr;  // in the mask item root; not owned
};

// The plug-in entry: loads the mask folder once. Returns the exit function, or null when services
// is null (nothing loaded) or the mask folder service is missing (logged).
PluginExitFunction InitBuildinMaskPlugin(const PluginPlatformServices* services);
// Calls visit with the "name" of every entry of the mask item root, in walk order.
void ForLoopMasksNames(const std::function<void(const std::string&)>& visit);
std::vector<std::shared_ptr<MaskChildRes>> GetMaskResources();
// Position of the first shape resource with the resource's uuid; -1 when none.
int MaskResourceIndex(const std::shared_ptr<EffectResource>& resource);
// The mask item root; null before InitBuildinMaskPlugin.
PluginItemRoot* GetMaskItemRoot();
// Forgets everything InitBuildinMaskPlugin loaded, so that a test can load another folder.
void ResetMaskPluginForTesting();
