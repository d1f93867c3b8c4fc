#pragma once

// Helpers shared by the harnesses: a private scratch file on tmpfs for the
// entry points that take a file name, and the check that an image built by
// a converter is one the engine can at least parse structurally.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzsupport {

// A path unique to this process, on /dev/shm when there is one.
const std::string& ScratchPath(const char* suffix);

// Writes the bytes to the path; aborts when that fails, because a harness
// that silently tests nothing is worse than one that stops.
void WriteScratch(const std::string& path, const uint8_t* data, std::size_t size);

// Loads a converter's image with the engine. An image the converter built
// must never be structurally broken (bad magic, offsets or blocks out of
// the image); the engine may still refuse it for its own capacities.
void CheckConvertedImage(const uint8_t* image, uint32_t size);

}  // namespace fuzzsupport
