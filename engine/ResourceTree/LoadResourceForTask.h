#pragma once
// Opening one media file for an enhancement task, outside the resource library: nothing enters
// the tree, no pack is registered and no event is sent.

#include <memory>
#include <string>

#include "ResourceTree/ReadMediaInfoTask.h"

class Resource;

// Reads the file on a private one-task pool and blocks until it has been read. The resource
// carries the file identity (MakeFileId) as its uuid; empty exactly when no plug-in opened the
// file. Never throws: failures are logged at ERR. An empty lookup means the application data's
// decoder plug-ins.
std::shared_ptr<Resource> LoadResourceForTask(const std::string& path, DecoderPluginLookup lookup = {});
