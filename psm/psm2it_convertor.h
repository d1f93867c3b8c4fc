#pragma once

// psm2itConvertor: turns a PSM module file into an IT module image.
//
// The song model and the converted patterns are fixed-capacity slots (tens
// of megabytes of address space) in pages that take memory only once a
// module writes them; the object itself is small.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

#include "it_image.h"
#include "psm_song.h"
#include "zero_pages.h"

class psm2itConvertor {
 public:
  psm2itConvertor();
  ~psm2itConvertor();
  psm2itConvertor(const psm2itConvertor&) = delete;
  psm2itConvertor& operator=(const psm2itConvertor&) = delete;

  // 0 built, 1 cannot open, 2 not a (valid) PSM file: a wrong header, a
  // song over the converter's capacities, or no memory for a buffer.
  // Any failure leaves the previous image as it was.
  uint8_t LoadFile(const char* fileName);
  // The same from a file already in memory (the path the fuzzer takes).
  uint8_t LoadBytes(const uint8_t* data, std::size_t size);
  // The current image, or null before the first successful load.
  const uint8_t* GetImage() const;
  uint32_t GetImageSize() const;
  // 0 written, 1 no image (an empty file is left behind), 2 cannot write.
  uint8_t ExportToFile(const char* fileName);

  // The song model of the last load, for inspection.
  const psm::Song& SongModel() const { return song_[0]; }

  // The songs of the file last loaded with success: its SONG chunks in file
  // order, numbered from 1, as far as the model lists them. None after a
  // failed load, whose reading has overwritten the model.
  uint32_t SongCount() const { return songCount_; }
  // The song the default image plays (the last SONG chunk's settings stand
  // in it); 0 when the file has none or that one is beyond the list.
  uint32_t DefaultSong() const { return defaultSong_; }
  // Song k's id (k from 1 to SongCount): up to 8 bytes of text, as the
  // file spells it; empty for any other k.
  std::string_view SongId(uint32_t k) const;
  // Rebuilds the image with song k's settings (channels, speed, tempo,
  // orders) in place of the last song's; k 0 builds the default image.
  // 0 built, 2 no memory for the image, 3 no song k (the image is kept).
  uint8_t SelectSong(uint32_t k);
  // The song the current image plays: 0 for the default image.
  uint32_t SelectedSong() const { return selectedSong_; }

 private:
  bool ReadWholeFile(std::FILE* file, std::size_t* size);
  uint8_t BuildImage();
  uint8_t AssembleImage(const psm::SongSettings& settings);

  // A load writes only the slots its file fills; what it leaves beyond the
  // counts and lengths is never read.
  itimage::ZeroPageArray<psm::Song, 1> song_;
  itimage::ZeroPageArray<itimage::PatternSlot, psm::kMaxPatterns> converted_;
  itimage::HeaderRecord header_;
  itimage::SampleHeader sampleHeaders_[psm::kMaxSamples];
  itimage::ModuleImage image_;

  // The file's bytes, kept between loads so a reload reuses the buffer.
  std::unique_ptr<uint8_t[]> fileBuffer_;
  std::size_t fileCapacity_ = 0;

  bool modelRead_ = false;  // the model holds the file of the current image
  uint32_t songCount_ = 0;
  uint32_t defaultSong_ = 0;
  uint32_t selectedSong_ = 0;
};
