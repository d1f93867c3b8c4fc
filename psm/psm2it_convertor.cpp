// Placeholder until the converter lands: it builds no image.
#include "psm2it_convertor.h"

psm2itConvertor::psm2itConvertor() = default;
psm2itConvertor::~psm2itConvertor() = default;
uint8_t psm2itConvertor::LoadFile(const char*) { return 1; }
const uint8_t* psm2itConvertor::GetImage() const { return nullptr; }
uint32_t psm2itConvertor::GetImageSize() const { return 0; }
uint8_t psm2itConvertor::ExportToFile(const char*) { return 2; }
