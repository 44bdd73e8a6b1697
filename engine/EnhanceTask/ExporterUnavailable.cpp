// Until the export session is built, runs get no exporter: this weak definition fails loudly and
// the run reports code 1. The session's own CreateExporter replaces it at link time.
#include "Base/BVException.h"
#include "Exporter/IExporter.h"

__attribute__((weak)) std::unique_ptr<IExporter> CreateExporter() {
  throw BVException("the export session is not available yet", "CreateExporter", __FILE__, __LINE__);
}
