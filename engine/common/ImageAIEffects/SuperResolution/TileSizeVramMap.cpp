/*
 * Turns an amount of free memory into a tile side through measured tables that are selected by
 * name. The raw lists are sorted into maps once, on first use, and registered under each of their
 * names; later calls read them without locking. A lookup has two steps: get_tilesize_vram_map
 * composes the name from platform, style, device and scale and hands out a copy of that table,
 * then tilesize_for_vram picks the entry for the memory at hand. A name without a table falls back
 * to one fixed ONNX table, so the first step never yields an empty one.
 */
#include "common/ImageAIEffects/SuperResolution/TileSizeVramMap.h"

#include <memory>
#include <utility>
#include <vector>

#include "Base/LogSink.h"

namespace {

// One measured list and the names it serves. Each pair is the memory in MB followed by the tile
// side it allows.
struct TableSource {
  std::vector<const char*> names;  // tables with these contents
  std::vector<std::pair<int64_t, int32_t>> pairs;  // in listed order; a repeated key keeps the first
};

// Measured per platform, style, device and scale. Several lists are not ascending (and one
// repeats a key): the map orders them, which is what the lookup relies on.
const std::vector<TableSource>& Sources() {
  // A function-local static is initialised once, even when several threads arrive together. The
  // sides need not rise with the keys after sorting: in the onnx gpu x1 list, 3910 MB finds key
  // 3902 and a side of 1920, while 3915 MB finds key 3912 and a side of 1792.
  static const std::vector<TableSource> sources = {
    {{"onnx_VIDEO_MoDetail_cpu_x1_map", "onnx_VIDEO_smooth_cpu_x1_map"},
     {{131, 128}, {151, 256}, {253, 384}, {330, 512}, {459, 640}, {743, 768}, {810, 896}, {1055, 1024}, {1527, 1152}, {1564, 1280}, {1824, 1408}, {2711, 1536}, {3083, 1664}, {3614, 1792}, {4089, 1920}, {4567, 2048}, {5448, 2176}, {5842, 2304}, {6729, 2432}, {7396, 2560}, {7914, 2688}, {8582, 2816}, {9787, 2944}, {10735, 3072}, {11743, 3200}, {12623, 3328}, {13490, 3456}, {14398, 3584}, {15016, 3712}, {15972, 3840}, {16991, 3968}, {17897, 4096}}},
    {{"onnx_VIDEO_MoDetail_cpu_x2_map", "onnx_VIDEO_smooth_cpu_x2_map"},
     {{127, 128}, {275, 256}, {511, 384}, {839, 512}, {1427, 640}, {1802, 768}, {2786, 896}, {3774, 1024}, {4906, 1152}, {5578, 1280}, {7132, 1408}, {8484, 1536}, {10119, 1664}, {11477, 1792}, {13294, 1920}, {14899, 2048}}},
    {{"onnx_VIDEO_MoDetail_cpu_x4_map", "onnx_VIDEO_smooth_cpu_x4_map"},
     {{284, 128}, {856, 256}, {1886, 384}, {3868, 512}, {5847, 640}, {8799, 768}, {12176, 896}, {15211, 1024}}},
    {{"onnx_VIDEO_MoDetail_gpu_x1_map", "onnx_VIDEO_smooth_gpu_x1_map"},
     {{118, 128}, {177, 256}, {244, 384}, {340, 512}, {589, 640}, {707, 768}, {1053, 896}, {1055, 1024}, {1380, 1152}, {2007, 1280}, {2007, 1408}, {2518, 1536}, {2659, 1664}, {3912, 1792}, {3902, 1920}, {3919, 2048}, {4951, 2176}, {5228, 2304}, {7699, 2432}, {7714, 2560}, {7734, 2688}, {7730, 2816}, {9785, 2944}, {9803, 3072}, {10324, 3200}, {10371, 3328}, {15304, 3456}, {15356, 3584}, {15335, 3712}, {15415, 3840}, {15387, 3968}, {15369, 4096}}},
    {{"onnx_VIDEO_MoDetail_gpu_x2_map", "onnx_VIDEO_smooth_gpu_x2_map"},
     {{156, 128}, {331, 256}, {691, 384}, {1029, 512}, {1388, 640}, {2485, 768}, {2681, 896}, {3828, 1024}, {4881, 1152}, {5265, 1280}, {7564, 1408}, {9614, 1536}, {9640, 1664}, {10436, 1792}, {15023, 1920}, {15020, 2048}}},
    {{"onnx_VIDEO_MoDetail_gpu_x4_map", "onnx_VIDEO_smooth_gpu_x4_map"},
     {{279, 128}, {1022, 256}, {2494, 384}, {3805, 512}, {5223, 640}, {9574, 768}, {10352, 896}, {14938, 1024}}},
    {{"onnx_rozavADERU_MoDetail_cpu_x2_map"},
     {{395, 128}, {624, 256}, {1114, 384}, {1762, 512}, {3044, 640}, {4609, 768}, {5866, 896}, {7767, 1024}, {10279, 1152}, {12451, 1280}, {14510, 1408}, {16822, 1536}, {13264, 1664}, {14934, 1792}, {16696, 1920}, {18816, 2048}}},
    {{"onnx_rozavADERU_MoDetail_gpu_x2_map"},
     {{285, 128}, {656, 256}, {1080, 384}, {2019, 512}, {2699, 640}, {3845, 768}, {5203, 896}, {7500, 1024}, {10078, 1152}, {10269, 1280}, {14775, 1408}, {14814, 1536}, {19947, 1664}, {20248, 1792}}},
    {{"openvino_VIDEO_MoDetail_cpu_x1_map", "openvino_VIDEO_smooth_cpu_x1_map"},
     {{227, 128}, {257, 256}, {305, 384}, {367, 512}, {451, 640}, {554, 768}, {672, 896}, {812, 1024}, {968, 1152}, {1145, 1280}, {1340, 1408}, {1553, 1536}, {1786, 1664}, {2034, 1792}, {2304, 1920}, {2592, 2048}, {2898, 2176}, {3222, 2304}, {3565, 2432}, {3927, 2560}, {4308, 2688}, {4707, 2816}, {5123, 2944}, {5557, 3072}, {6013, 3200}, {6487, 3328}, {6977, 3456}, {7485, 3584}, {8015, 3712}, {8562, 3840}, {9127, 3968}, {9712, 4096}}},
    {{"openvino_VIDEO_MoDetail_cpu_x2_map", "openvino_VIDEO_smooth_cpu_x2_map"},
     {{217, 128}, {311, 256}, {469, 384}, {690, 512}, {973, 640}, {1319, 768}, {1730, 896}, {2202, 1024}, {2736, 1152}, {3335, 1280}, {3996, 1408}, {4720, 1536}, {5510, 1664}, {6358, 1792}, {7269, 1920}, {8245, 2048}}},
    {{"openvino_VIDEO_MoDetail_cpu_x4_map", "openvino_VIDEO_smooth_cpu_x4_map"},
     {{322, 128}, {695, 256}, {1322, 384}, {2201, 512}, {3326, 640}, {4704, 768}, {6332, 896}, {8211, 1024}}},
    {{"openvino_VIDEO_MoDetail_gpu_x1_map", "openvino_VIDEO_smooth_gpu_x1_map"},
     {{231, 128}, {287, 256}, {365, 384}, {494, 512}, {652, 640}, {869, 768}, {1077, 896}, {1307, 1024}, {1635, 1152}, {1958, 1280}, {2314, 1408}, {2721, 1536}, {3155, 1664}, {3618, 1792}, {4123, 1920}, {4664, 2048}, {5236, 2176}, {5853, 2304}, {6468, 2432}, {7158, 2560}, {7870, 2688}, {8615, 2816}, {9395, 2944}, {10207, 3072}, {11059, 3200}, {11942, 3328}, {12859, 3456}, {13811, 3584}, {14773, 3712}, {15819, 3840}, {16875, 3968}, {17965, 4096}}},
    {{"openvino_VIDEO_MoDetail_gpu_x2_map", "openvino_VIDEO_smooth_gpu_x2_map"},
     {{262, 128}, {430, 256}, {725, 384}, {1135, 512}, {1664, 640}, {2300, 768}, {3080, 896}, {3997, 1024}, {4960, 1152}, {6075, 1280}, {7309, 1408}, {8659, 1536}, {10126, 1664}, {11822, 1792}, {13541, 1920}, {15233, 2048}}},
    {{"openvino_VIDEO_MoDetail_gpu_x4_map", "openvino_VIDEO_smooth_gpu_x4_map"},
     {{435, 128}, {1148, 256}, {2301, 384}, {3933, 512}, {6100, 640}, {8596, 768}, {11761, 896}, {15116, 1024}}},
    {{"openvino_rozavADERU_MoDetail_cpu_x2_map"},
     {{394, 128}, {627, 256}, {1117, 384}, {1864, 512}, {3044, 640}, {4608, 768}, {5870, 896}, {7766, 1024}, {10279, 1152}, {12453, 1280}, {14510, 1408}, {16822, 1536}}},
    {{"openvino_rozavADERU_MoDetail_gpu_x2_map"},
     {{308, 128}, {648, 256}, {1105, 384}, {2019, 512}, {2698, 640}, {3846, 768}, {5204, 896}, {7499, 1024}, {10054, 1152}, {10196, 1280}, {14790, 1408}, {14792, 1536}, {19923, 1664}, {20222, 1792}}},
    {{"trt_VIDEO_MoDetail_gpu_x1_map", "trt_VIDEO_smooth_gpu_x1_map"},
     {{319, 429}, {335, 496}, {347, 554}, {353, 594}, {371, 640}, {373, 651}, {385, 697}, {395, 723}, {401, 736}, {443, 868}, {495, 971}, {535, 1088}, {771, 1445}, {2309, 2891}, {2561, 3072}, {4353, 4096}}},
    {{"trt_VIDEO_MoDetail_gpu_x2_map", "trt_VIDEO_smooth_gpu_x2_map"},
     {{409, 420}, {459, 485}, {473, 512}, {501, 543}, {515, 554}, {545, 588}, {601, 644}, {657, 697}, {699, 720}, {695, 723}, {849, 859}, {932, 885}, {991, 960}, {1191, 1088}, {1249, 1109}, {1321, 1152}, {1923, 1445}, {2147, 1536}, {3647, 2048}}},
    {{"trt_VIDEO_MoDetail_gpu_x4_map", "trt_VIDEO_smooth_gpu_x4_map"},
     {{475, 256}, {503, 277}, {587, 320}, {634, 351}, {743, 384}, {761, 392}, {1005, 480}, {1113, 512}, {1175, 542}, {1245, 554}, {1317, 576}, {1357, 588}, {1432, 607}, {1497, 627}, {1545, 640}, {1605, 640}, {1559, 644}, {1731, 679}, {1823, 701}, {1907, 723}, {2111, 768}, {2179, 784}, {2435, 831}, {2571, 859}, {3145, 960}, {3559, 1024}}},
    {{"trt_rozavADERU_MoDetail_gpu_x2_map"},
     {{573, 420}, {661, 485}, {695, 512}, {781, 554}, {817, 588}, {947, 644}, {1085, 697}, {1093, 720}, {1097, 723}, {1423, 859}, {1489, 885}, {1691, 960}, {2111, 1088}, {2177, 1109}, {2325, 1152}, {3499, 1445}, {3905, 1536}, {6663, 2048}}},
    {{"coreml_VIDEO_smooth_cpu_x1_map"},
     {{1500, 768}}},
    {{"coreml_VIDEO_smooth_cpu_x2_map"},
     {{6000, 768}}},
    {{"coreml_VIDEO_smooth_cpu_x4_map"},
     {{11000, 576}}},
    {{"coreml_VIDEO_MoDetail_cpu_x1_map"},
     {{1000, 384}, {1300, 576}, {3000, 768}}},
    {{"coreml_VIDEO_MoDetail_cpu_x2_map"},
     {{4000, 576}, {6200, 768}, {11000, 1152}}},
    {{"coreml_VIDEO_MoDetail_cpu_x4_map"},
     {{4400, 384}, {8000, 576}, {21000, 768}, {28000, 1280}, {30000, 1024}}},
    {{"coreml_rozavADERU_MoDetail_cpu_x2_map"},
     {{2867, 512}, {6144, 768}, {13312, 1152}}},
  };
  return sources;
}

// Names that share a list share one map through the shared pointer. The map is const once
// registered, which is what lets threads read it at the same time.
const std::map<std::string, std::shared_ptr<const TileSizeVramMap>>& Registry() {
  static const auto registry = [] {
    std::map<std::string, std::shared_ptr<const TileSizeVramMap>> names;
    for (const auto& source : Sources()) {
      auto table = std::make_shared<TileSizeVramMap>();
      // insert leaves an existing key alone, so the order of the list matters for a repeated key:
      // of {2007, 1280} and {2007, 1408} the side 1280 stays. Assigning with operator[] would keep
      // the last one instead.
      for (const auto& pair : source.pairs) table->insert(pair);
      // emplace likewise keeps the first table if a name is listed twice, so a second list under
      // the same name would have no effect.
      for (const char* name : source.names) names.emplace(name, table);
    }
    return names;
  }();
  return registry;
}

// First part of the table name. The three TensorRT variants share one set of tables; a new
// platform needs a case here as well as lists in Sources, or its lookups end in the fallback.
const char* PlatformPrefix(ImageAIPlatform platform) {
  switch (platform) {
    case ONNXRuntime:
      return "onnx";
    case OpenVINO:
      return "openvino";
    case TensorRT:
    case TensorRT_V10:
    case TensorRT_V10_Compatible:
      return "trt";
    case CoreML:
      return "coreml";
    default:
      return "";  // no tables: the name misses and the fallback applies
  }
}

}  // namespace

TileSizeVramMap get_tilesize_vram_map(ImageAIPlatform platform, const std::string& style, const std::string& device,
                                      int32_t scale) {
  std::string styleName = style;
  // Style names use '-' while table names use '_', so "VIDEO-smooth" becomes "VIDEO_smooth".
  // Nothing else is normalised, and the match is case-sensitive.
  for (char& c : styleName) {
    if (c == '-') c = '_';
  }
  // For TensorRT, "VIDEO-smooth", "gpu" and scale 2 this gives "trt_VIDEO_smooth_gpu_x2_map". A
  // combination that was not measured, such as trt with "cpu", simply has no such name.
  const std::string name =
      std::string(PlatformPrefix(platform)) + "_" + styleName + "_" + device + "_x" + std::to_string(scale) + "_map";
  const auto& registry = Registry();
  // Returned by value, so a caller may alter its table without touching the registry.
  if (auto found = registry.find(name); found != registry.end()) return *found->second;
  LogPrint(LOG_WARN, __FILE__, __LINE__, "[tilesize_vram_map_VE]VRAM Specified map not found(%s)", name.c_str());
  // This name must stay in Sources, because at() throws when it is missing. The fallback is an x4
  // table whatever scale was asked for, and its sides are small: 3686 MB gives 384 here, against
  // 2048 in the trt x2 table for VIDEO styles.
  return *registry.at("onnx_VIDEO_smooth_cpu_x4_map");
}

int32_t tilesize_for_vram(const TileSizeVramMap& table, int64_t availableMB) {
  // lower_bound finds the first key not below the available memory, and one step back gives the
  // last key strictly below it. With keys 322, 695 and 1322, an amount of 695 still gives the side
  // of 322, and 696 gives that of 695. An amount above the last key starts from end() and steps
  // back to the last entry.
  auto it = table.lower_bound(availableMB);
  // At begin() there is nothing to step back to, so zero, negative and very small amounts get the
  // first entry instead of an error. An empty table would leave the iterator at end(), which must
  // not be dereferenced.
  if (it != table.begin()) --it;
  return it->second;
}
