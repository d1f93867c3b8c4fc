// Telling a module's kind from its first bytes, without loading it.

#include "module_loader.h"
#include "orvane/orvane.h"

namespace {

constexpr uint8_t kItMagic[4] = {'I', 'M', 'P', 'M'};

}  // namespace

extern "C" {

orvane_result orvane_probe(const void* data, size_t size, orvane_kind* kind) {
  if (kind == nullptr || (data == nullptr && size > 0)) return ORVANE_ERROR_INVALID_ARGUMENT;
  *kind = ORVANE_KIND_NONE;
  if (size < 4) return ORVANE_ERROR_UNKNOWN_FORMAT;
  const auto* bytes = static_cast<const uint8_t*>(data);
  switch (loader::DetectModuleKind(bytes, size)) {
    case loader::ModuleKind::kPsm: *kind = ORVANE_KIND_PSM; return ORVANE_OK;
    case loader::ModuleKind::kJ2b: *kind = ORVANE_KIND_J2B; return ORVANE_OK;
    default: break;
  }
  if (bytes[0] == kItMagic[0] && bytes[1] == kItMagic[1] && bytes[2] == kItMagic[2] && bytes[3] == kItMagic[3]) {
    *kind = ORVANE_KIND_IT;
    return ORVANE_OK;
  }
  return ORVANE_ERROR_UNKNOWN_FORMAT;
}

}  // extern "C"
