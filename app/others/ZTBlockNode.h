#pragma once
// What a block wrapper and the preview read of a file's node in the resource list: its size and
// frame rate, its media resource, and its modified mark. The resource list's video node
// implements it.
//
// Threads: main thread.

#include <QSizeF>

#include <memory>

class Resource;

class ZTBlockNode {
 public:
  virtual ~ZTBlockNode() = default;
  // The video's display size in pixels.
  virtual QSizeF resolution() const = 0;
  virtual double framerate() const = 0;
  // The media resource the node stands for; empty when it has none.
  virtual std::shared_ptr<Resource> getRealResource() const = 0;
  // Marks the file as carrying settings of its own (or not).
  virtual void setModified(bool modified) = 0;
};
