#pragma once
// IDecoderPlugin: a plug-in that turns media files into resources. Registered with the plug-in
// manager under the type "decoder"; its create function returns the object as an
// IDecoderPlugin* passed through void*, and the host casts it back to exactly that type.
//
// Threads: GetSupportedExtensions may be called from any thread; OpenResource and
// CreateResourceFromJson run on several media-information workers at once, for different files.
// Errors: nothing here throws across the interface except OpenResource, which may throw a
// std::exception for a file it cannot read.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/fwd.h>

#include "Decoder/ResourceType.h"

class IDecoder;
class Resource;

class IDecoderPlugin {
 public:
  // (category name, extensions): extensions are lower-case and begin with ".".
  using ExtensionCategory = std::pair<std::string, std::vector<std::string>>;
  // (resource type, categories), in the plug-in's order.
  using ExtensionTable = std::vector<std::pair<ResourceType::Type, std::vector<ExtensionCategory>>>;

  virtual ~IDecoderPlugin() = default;

  // The plug-in's table; the same object, unchanged, for as long as the plug-in lives.
  virtual const ExtensionTable& GetSupportedExtensions() = 0;
  // A new resource opened from the file, or empty when the file cannot be opened.
  virtual std::shared_ptr<Resource> OpenResource(const std::string& path) = 0;
  // A new resource read from its saved form, or empty when the form cannot be read.
  virtual std::shared_ptr<Resource> CreateResourceFromJson(const rapidjson::Value& value) = 0;
  // The decoder of a resource this plug-in made; empty for an empty resource.
  virtual std::shared_ptr<IDecoder> CreateDecoder(std::shared_ptr<Resource> resource) = 0;
};
