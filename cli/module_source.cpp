/*
 * Turns a file name into a playable module for the commands: the opener recognises and converts
 * the file, failures are reported on stderr with an exit status, and the resulting IT image is
 * parsed into an audio::Module. LoadModuleSource is the usual path; OpenModule also serves callers
 * that keep the Opened result for themselves.
 */
#include "module_source.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "load_result.h"
#include "module.h"

namespace cli {
namespace {

using opening::ModuleKind;
using opening::OpenStatus;

// When no shared text is known for the code, the raw code is shown, e.g. code 7 prints "load
// failed (code 0x07)".
void PrintLoadFailure(const char* fileName, uint8_t code) {
  load_result::LoadMessage message{};
  if (load_result::Message(code, &message)) {
    std::fprintf(stderr, "%s: %s\n", fileName, message.text);
  } else {
    std::fprintf(stderr, "%s: load failed (code 0x%02X)\n", fileName, code);
  }
}

// A missing song is checked first and is the only case with status 2, since the song number came
// from the user; every other failure is 1.
int ReportFailure(const char* fileName, const opening::Opened& opened, uint32_t song) {
  if (opened.status == OpenStatus::kNoSuchSong) {
    const uint32_t count = opened.songs.count;
    std::fprintf(stderr, "orvane: '%s' has %u song%s; there is no song %u\n", fileName, count,
                 count == 1 ? "" : "s", song);
    return 2;
  }
  const bool converted = opened.kind == ModuleKind::kPsm || opened.kind == ModuleKind::kJ2b;
  // PSM and J2B failures, and files of no recognised kind, get the message for their load code.
  if (converted || opened.status == OpenStatus::kUnknownKind) {
    PrintLoadFailure(fileName, load_result::CodeFor(opened));
  } else if (opened.status == OpenStatus::kCannotRead && opened.kind == ModuleKind::kUnknown) {
    std::fprintf(stderr, "orvane: cannot open '%s'\n", fileName);
  } else {
    // An IT file, or one of no kind, too large or unreadable past its start.
    std::fprintf(stderr, "orvane: cannot read '%s'\n", fileName);
  }
  return 1;
}

int ParseImage(const char* fileName, const opening::Opened& opened, ModuleSource* source) {
  audio::LoadResult loaded = audio::LoadModule(opened.image, opened.imageSize);
  if (!loaded) {
    // The detail follows ": " only when it is non-empty.
    std::fprintf(stderr, "%s: the IT image cannot be played (%s%s%s)\n", fileName,
                 audio::LoadErrorText(loaded.error), loaded.detail.empty() ? "" : ": ",
                 loaded.detail.c_str());
    return 1;
  }
  source->module = std::move(loaded.module);
  return 0;
}

}  // namespace

int OpenModule(const char* fileName, opening::ModuleOpener& opener,
               const opening::OpenOptions& options, opening::Opened* opened) {
  *opened = opener.OpenFile(fileName, options);
  if (opened->status != OpenStatus::kOk) return ReportFailure(fileName, *opened, options.song);
  return 0;
}

int LoadModuleSource(const std::string& fileName, ModuleSource* source, uint32_t song) {
  const char* name = fileName.c_str();
  // Both converters keep their song data in large fixed arrays: heap, not stack.
  auto opener = std::make_unique<opening::ModuleOpener>();
  opening::Opened opened;
  // Song 0 asks the opener for the file's default image.
  if (const int status = OpenModule(name, *opener, {.song = song}, &opened); status != 0) {
    return status;
  }
  // These fields are filled before parsing, so they are already set even when ParseImage then
  // fails.
  source->kind = opening::KindName(opened.kind);
  source->songCount = opened.songs.count;
  source->song = song;
  source->defaultSong = opened.songs.defaultSong;
  const uint32_t playing = opened.songs.playing;
  // playing counts from 1; the bounds check keeps 0 or a number past the id list from indexing it,
  // leaving songId empty.
  if (playing >= 1 && playing <= opened.songs.ids.size()) source->songId = opened.songs.ids[playing - 1];
  // The module owns copies of everything, so the opener may go now.
  return ParseImage(name, opened, source);
}

}  // namespace cli
