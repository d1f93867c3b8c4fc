/*
 * Keeps one scratch path per process, made on first use and removed at exit, and writes harness
 * input there. It also reloads converter images with the engine and aborts on structural load
 * errors.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "module.h"

namespace fuzzsupport {

namespace {

// Allocated once and never freed, so it stays valid for the atexit handler. The suffix of the
// first call fixes the name for the whole run; later suffixes are ignored.
std::string* scratch = nullptr;

void RemoveScratch() {
  if (scratch != nullptr) std::remove(scratch->c_str());
}

}  // namespace

const std::string& ScratchPath(const char* suffix) {
  if (scratch == nullptr) {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    scratch = new std::string(std::string(dir) + "/orvane-fuzz-" + std::to_string(getpid()) + suffix);
    std::atexit(RemoveScratch);
  }
  return *scratch;
}

void WriteScratch(const std::string& path, const uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::perror(path.c_str());
    std::abort();
  }
  const bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
  if (std::fclose(file) != 0 || !ok) {
    std::perror(path.c_str());
    std::abort();
  }
}

void CheckConvertedImage(const uint8_t* image, uint32_t size) {
  if (image == nullptr) return;
  const audio::LoadResult loaded = audio::LoadModule(image, size);
  // Only these six errors abort. kNone and any other error, such as a capacity limit, pass.
  switch (loaded.error) {
    case audio::LoadError::kTooSmall:
    case audio::LoadError::kBadMagic:
    case audio::LoadError::kTruncated:
    case audio::LoadError::kBadOffset:
    case audio::LoadError::kBadBlock:
    case audio::LoadError::kBadPattern:
      std::fprintf(stderr, "converter built a broken IT image: %s (%s)\n",
                   audio::LoadErrorText(loaded.error), loaded.detail.c_str());
      std::abort();
    default:
      break;
  }
}

}  // namespace fuzzsupport
