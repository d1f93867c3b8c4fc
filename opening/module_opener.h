#pragma once

// The one way into a module for every client (the window's player, the
// command line, the library): read a file or take bytes, recognise PSM,
// J2B and IT, convert, choose the song, and answer with plain results.
//
// The opener holds both converters, so an image stays with it until its
// next open: the window's player borrows it as it always has, and the
// other clients copy or parse it and let the opener go.

#include <cstddef>
#include <cstdint>

#include "cvtj2b2it.h"
#include "module_kind.h"
#include "module_reader.h"
#include "open_result.h"
#include "psm2it_convertor.h"

namespace opening {

struct OpenOptions {
  // The song the image should play, from 1; 0 leaves the file's default.
  uint32_t song = 0;
  // IT files are opened as they stand; without this they count as of no
  // known kind (the window and `convert` take only PSM and J2B).
  bool acceptIt = true;
};

class ModuleOpener {
 public:
  ModuleOpener() = default;
  ModuleOpener(const ModuleOpener&) = delete;
  ModuleOpener& operator=(const ModuleOpener&) = delete;

  // Reads the file (ReadModule, with the size cap), then as OpenBytes.
  Opened OpenFile(const char* path, const OpenOptions& options = {});
  // The same from any source of bytes.
  Opened OpenReader(ByteReader& reader, const OpenOptions& options = {});
  // Opens a module already in memory. No size cap: the bytes are already
  // held. An IT image is borrowed, not copied, so the bytes must outlive
  // the use of Opened::image.
  Opened OpenBytes(const uint8_t* data, std::size_t size, const OpenOptions& options = {});

  // Makes the image play song k (from 1; 0 the default image) of the file
  // open. kNoSuchSong leaves the image as it was; so does kSongNotBuilt.
  Opened ChooseSong(uint32_t song);

  // The songs of the file open (count 0 before the first file).
  SongInfo Songs() const;

  // Writes the image of the last PSM or J2B file through its converter:
  // 0 written, 1 no image, 2 cannot write; 2 without touching any file
  // when the last file opened was neither.
  uint8_t ExportToFile(const char* path);

 private:
  // A file of `kind` came in: the opener now answers for it, even when
  // reading or converting it failed.
  Opened Answer(OpenStatus status, uint8_t converterOutcome = 0) const;
  // Once the kind is known and accepted: convert, then choose the song.
  Opened Convert(ModuleKind kind, const uint8_t* data, std::size_t size, uint32_t song);

  // Declared in this order so that the J2B converter goes before the PSM one.
  psm2itConvertor psm_;
  j2b2itConvertor j2b_;
  ModuleKind kind_ = ModuleKind::kUnknown;  // of the file open; kUnknown before any
  std::vector<uint8_t> fileBytes_;          // the last file read, while it is the one open
  const uint8_t* itImage_ = nullptr;        // an IT file open: its bytes, as they stand
  std::size_t itImageSize_ = 0;
};

}  // namespace opening
