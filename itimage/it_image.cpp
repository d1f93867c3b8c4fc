// Placeholder until the assembly lands.
#include "it_image.h"

namespace itimage {
ModuleImage::~ModuleImage() { Reset(); }
void ModuleImage::Reset() { delete[] data_; data_ = nullptr; size_ = 0; }
AssembleResult ModuleImage::Assemble(const ImageParts&) { return AssembleResult::kOverCapacity; }
bool ComputeImageSize(const ImageParts&, uint64_t*) { return false; }
uint8_t WriteImageFile(const char*, const uint8_t*, uint32_t) { return 2; }
}  // namespace itimage
