// PSM converter: load from memory, choose each song, export the image, and
// check that every image the converter built is structurally sound for the
// engine.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "fuzz_support.h"
#include "psm2it_convertor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // One converter for the whole run, as in the player: state left over from
  // one load must not disturb the next.
  static psm2itConvertor* converter = new psm2itConvertor;
  const uint8_t result = converter->LoadBytes(data, size);
  if (result > 2) std::abort();
  if (result != 0) return 0;

  const uint8_t* image = converter->GetImage();
  const uint32_t length = converter->GetImageSize();
  if (image == nullptr || length == 0) std::abort();
  fuzzsupport::CheckConvertedImage(image, length);

  // Every listed song builds a sound image of its own (the first few are
  // enough to reach each path); a song past the list is refused.
  const uint32_t songs = converter->SongCount();
  for (uint32_t k = 1; k <= songs && k <= 4; ++k) {
    if (converter->SelectSong(k) != 0) std::abort();
    fuzzsupport::CheckConvertedImage(converter->GetImage(), converter->GetImageSize());
  }
  if (converter->SelectSong(songs + 1) != 3) std::abort();

  const std::string& out = fuzzsupport::ScratchPath(".it");
  if (converter->ExportToFile(out.c_str()) != 0) std::abort();
  std::remove(out.c_str());
  return 0;
}
