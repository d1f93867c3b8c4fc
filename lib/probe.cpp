// Telling a module's kind from its first bytes, without loading it: the
// opening service's own recognition.

#include "module_kind.h"
#include "orvane/orvane.h"

extern "C" {

orvane_result orvane_probe(const void* data, size_t size, orvane_kind* kind) {
  if (kind == nullptr || (data == nullptr && size > 0)) return ORVANE_ERROR_INVALID_ARGUMENT;
  switch (opening::ProbeKind(static_cast<const uint8_t*>(data), size)) {
    case opening::ModuleKind::kPsm: *kind = ORVANE_KIND_PSM; return ORVANE_OK;
    case opening::ModuleKind::kJ2b: *kind = ORVANE_KIND_J2B; return ORVANE_OK;
    case opening::ModuleKind::kIt: *kind = ORVANE_KIND_IT; return ORVANE_OK;
    case opening::ModuleKind::kUnknown: break;
  }
  *kind = ORVANE_KIND_NONE;
  return ORVANE_ERROR_UNKNOWN_FORMAT;
}

}  // extern "C"
