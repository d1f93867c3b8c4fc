// FLAC output through libFLAC's stream encoder, with the song title as a
// Vorbis comment.

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <vector>

#include "audio_file.h"

namespace audio {
namespace {

constexpr unsigned kChannels = 2;
constexpr unsigned kCompressionLevel = 5;  // libFLAC's own default trade-off

// Calls run in the order Open, any number of Writes, then Close; the destructor frees the encoder
// and the tag block whether or not Close ran.
class FlacFile final : public AudioFileWriter {
 public:
  ~FlacFile() override {
    if (encoder_ != nullptr) FLAC__stream_encoder_delete(encoder_);
    if (tags_ != nullptr) FLAC__metadata_object_delete(tags_);
  }

  bool Open(const std::string& path, uint32_t sampleRate, SampleFormat format,
            const std::string& title) override {
    if (format == SampleFormat::kFloat32) return false;  // FLAC holds integers only
    // Anything but kPcm24 is written as 16 bits.
    bits_ = format == SampleFormat::kPcm24 ? 24 : 16;
    encoder_ = FLAC__stream_encoder_new();
    if (encoder_ == nullptr) return false;
    // Every setter must run before init_file; the && chain stops at the first one that fails.
    bool ok = FLAC__stream_encoder_set_channels(encoder_, kChannels) &&
              FLAC__stream_encoder_set_bits_per_sample(encoder_, static_cast<unsigned>(bits_)) &&
              FLAC__stream_encoder_set_sample_rate(encoder_, sampleRate) &&
              FLAC__stream_encoder_set_compression_level(encoder_, kCompressionLevel);
    // The comment block is built only for a non-empty title, so an untitled file carries no Vorbis
    // comment.
    if (ok && !title.empty()) {
      tags_ = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
      FLAC__StreamMetadata_VorbisComment_Entry entry{};
      // With copy=false the tag block takes over the entry's storage, which is freed with tags_.
      // The encoder keeps only the pointer to tags_, so tags_ stays alive until the destructor.
      ok = tags_ != nullptr &&
           FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, "TITLE",
                                                                          title.c_str()) &&
           FLAC__metadata_object_vorbiscomment_append_comment(tags_, entry, /*copy=*/false) &&
           FLAC__stream_encoder_set_metadata(encoder_, &tags_, 1);
    }
    return ok && FLAC__stream_encoder_init_file(encoder_, path.c_str(), nullptr, nullptr) ==
                     FLAC__STREAM_ENCODER_INIT_STATUS_OK;
  }

  bool Write(const float* frames, std::size_t count) override {
    if (encoder_ == nullptr || failed_) return false;
    // The buffer is reused across calls and only reallocates when a block is larger than any
    // earlier one.
    samples_.resize(count * kChannels);
    // Each sample is held right-justified in an int32, e.g. 1.2 at 24 bits gives 8388607.
    for (std::size_t i = 0; i < samples_.size(); ++i) samples_[i] = FloatToPcm(frames[i], bits_);
    // libFLAC counts frames here, not samples: `count` stereo frames are 2 × count values.
    if (!FLAC__stream_encoder_process_interleaved(encoder_, samples_.data(),
                                                  static_cast<unsigned>(count))) {
      // The failure is sticky: every later Write returns false at once, and Close reports it.
      failed_ = true;
    }
    return !failed_;
  }

  bool Close() override {
    if (encoder_ == nullptr) return false;
    // finish() also flushes and closes the file; it must run even after a failure.
    const bool finished = FLAC__stream_encoder_finish(encoder_) != 0;
    return finished && !failed_;
  }

 private:
  FLAC__StreamEncoder* encoder_ = nullptr;
  FLAC__StreamMetadata* tags_ = nullptr;
  int bits_ = 16;
  bool failed_ = false;
  std::vector<FLAC__int32> samples_;
};

}  // namespace

// The FLAC writer is handed out only through the AudioFileWriter interface.
std::unique_ptr<AudioFileWriter> MakeFlacWriter() { return std::make_unique<FlacFile>(); }

}  // namespace audio
