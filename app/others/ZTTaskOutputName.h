#pragma once
// The output file name of a task and the texts of the engine's task errors.
//
// Threads: the name is built on the engine's worker thread while the task waits for it, so it
// reads only values copied for it: the task's own block settings (ZTOutputNameBlockInfo) and
// the media library as the bridge last copied it on the main thread (ZTMediaLibrarySnapshot).
// No widget, player or library node is touched there.

#include <QDateTime>
#include <QHash>
#include <QString>

#include <mutex>

class CJsonConfigurations;

// What the name rule reads of one task's block and its media-library node.
struct ZTOutputNameBlockInfo {
  // The media-library node made from the block's resource; empty when none matches.
  QString nodeName;
  double nodeFrameRate = 0;
  // Super-resolution: on, style display name, and the block's own scale state.
  bool enhancerEnabled = false;
  QString styleName;
  double customWidth = 0, customHeight = 0;  // a custom output size applies when either is above 0
  int resolutionCode = 0;                    // 1 720P, 2 1080P, 3 2K, 4 4K
  int scaleFactor = 2;
  double outputWidth = 0, outputHeight = 0;
  // Frame interpolation.
  bool interpolationEnabled = false;
  bool slowMotionEnabled = false;
  int slowMotionValue = 2;
  double targetFPS = 0;
  // Audio denoise.
  bool audioDenoiseEnabled = false;
  int audioStreamCount = 0;
  // SDR to HDR.
  bool hdrEnabled = false;
};

// The naming settings: "output_name_format_ve", "output_name_format_value_ve",
// "output_name_prefix".
struct ZTOutputNameConfig {
  qint64 mask = 142;
  QString format = QStringLiteral("02348");
  QString prefix;
};

// The naming settings as stored; the defaults above for a key not stored, or without a store.
ZTOutputNameConfig ZTReadOutputNameConfig(CJsonConfigurations* store);
// Sets the three keys; saving the store is the caller's.
void ZTWriteOutputNameConfig(CJsonConfigurations* store, const ZTOutputNameConfig& config);

// "yyyyMMdd-hhmmss" with the hours on the 12-hour clock (01 to 12) and no AM/PM marker.
QString ZTOutputNameDateText(const QDateTime& time);

// The name without extension: the product word, then each enabled field's text after "_".
// Field 8 is "HDR" for a task that converts to HDR. A style name's blanks become "-" and
// characters a file name cannot hold are left out.
QString ZTGenerateTaskOutputName(const ZTOutputNameBlockInfo& block, const ZTOutputNameConfig& config,
                                 const QDateTime& now);

// The text of an engine task error code (0 to 30); codes 8, 9 and any other give "".
QString ZTTaskErrorText(int code);

// The media library as the engine's threads see it: resource identity -> what the name rule and
// the output folder read of the node.
// Replaced on the main thread whenever the library changes; read from any thread.
class ZTMediaLibrarySnapshot {
 public:
  struct Node {
    QString name;
    double frameRate = 0;
    QString sourceFolder;   // the folder of the node's file
    QString libraryFolder;  // the name of the library folder holding the node; empty at the root
  };
  void replace(QHash<const void*, Node> nodes);
  // The node of that resource; false when the library holds none.
  bool find(const void* resource, Node* node) const;

 private:
  mutable std::mutex mutex_;
  QHash<const void*, Node> nodes_;
};
