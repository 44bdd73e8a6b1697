#pragma once
// LUTPluginLoader: the user's LUT files as items of a plug-in folder "VideoLUT". Adding a .cube
// or .3dl file checks that it loads, stores an item (uuid = MD5 of the file, title = its base
// name made unique) and copies the file into the folder's "entity/" subfolder; items can be
// deleted, the user items saved projects use exported to another folder, and the items of
// another folder merged in.
//
// An item's configuration is {"colorspace": uuid, "filename": the LUT file's name in "entity/"}.
// The file name comes from a folder on disk, so it is used only when it is a plain file name and
// the joined path lies in the item's entity folder; nothing outside it is read, copied or removed.
//
// Also here: the registration of the generic LUT effect as the "videoeffect" plug-in "VideoLUT".
// Merged items are registered with the host as track or block LUT plug-ins (LUTPlugin.h).
// Threads: one thread at a time (the owner's), as XPluginLoader.

#include <cstdint>
#include <memory>
#include <string>

#include "Decoder/ResourceType.h"
#include "PluginManager/PluginPlatformServices.h"
#include "PluginManager/XPluginLoader.h"

class XPluginItem;

class LUTPluginLoader : public XPluginLoader {
 public:
  LUTPluginLoader(const std::string& language, const std::string& builtinRoot, const std::string& userRoot,
                  const std::string& folderName = "VideoLUT", int32_t kind = ResourceType::UNKNOWN);
  ~LUTPluginLoader() override;

  // The added item's resource (tag "user"), the existing item's resource for a file already
  // there, or null: no file, an extension other than cube or 3dl, a file that does not load
  // (LastError then says why), or an existing item the host cannot supply.
  std::shared_ptr<XPluginResource> AppendItem(const std::string& path) override;
  // Removes the item's LUT file and the item. SerializationException for a configuration that is
  // not an object with "colorspace" and "filename", or whose "filename" is not a plain file name
  // (nothing is removed then). Items of another loader are ignored.
  void DeleteItem(XPluginItem* item) override;
  // Writes the indexed user items and their LUT files into folder/VideoLUT; false when the
  // folder does not exist.
  bool Export(const std::string& folder) override;
  // Merges the items of folder/VideoLUT; items already present or without their file are skipped.
  void ImportFolder(const std::string& folder) override;
  void Merge(const std::string& folder) { ImportFolder(folder); }

  // title, else title_1, title_2, ... whichever no item has yet.
  std::string UniqueTitle(const std::string& title);
  int32_t Kind() const { return kind_; }
  // Why the last AppendItem refused its file; empty after a success.
  const std::string& LastError() const { return lastError_; }

 private:
  void MergeOne(XPluginItem* item);

  int32_t kind_;
  std::string lastError_;
};

class TrackLUTPluginLoader : public LUTPluginLoader {
 public:
  TrackLUTPluginLoader(const std::string& language, const std::string& builtinRoot, const std::string& userRoot)
      : LUTPluginLoader(language, builtinRoot, userRoot, "VideoLUT", ResourceType::TRACK_LUT) {}
};

class BlockLUTPluginLoader : public LUTPluginLoader {
 public:
  BlockLUTPluginLoader(const std::string& language, const std::string& builtinRoot, const std::string& userRoot)
      : LUTPluginLoader(language, builtinRoot, userRoot, "VideoLUT", ResourceType::BLOCK_LUT) {}
};

// The path of item's LUT file: its entity folder, "/", the configuration's "filename". Empty when
// the configuration is no object with a string "filename", or that name is not a plain file name
// whose joined path stays in the entity folder.
std::string LUTFileOfItem(const XPluginItem& item);

// Registers "VideoLUT" (type "videoeffect", vendor "Brevanto", the given version) with the host.
void RegisterVideoLUTPlugin(const PluginPlatformServices* services, int32_t versionMajor, int32_t versionMinor);
// A plug-in object (IEffectPlugin*) whose resources are generic LUT resources; the host owns it.
void* CreateVideoLUTPluginObject(const PluginObjectParams* params);
