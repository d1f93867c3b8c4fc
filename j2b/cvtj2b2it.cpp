// Placeholder until the converter lands: it builds no image.
#include "cvtj2b2it.h"

j2b2itConvertor::j2b2itConvertor() = default;
j2b2itConvertor::~j2b2itConvertor() = default;
uint8_t j2b2itConvertor::LoadFile(const char*) { return 1; }
const uint8_t* j2b2itConvertor::GetImage() const { return nullptr; }
uint32_t j2b2itConvertor::GetImageSize() const { return 0; }
uint8_t j2b2itConvertor::ExportToFile(const char*) { return 2; }
