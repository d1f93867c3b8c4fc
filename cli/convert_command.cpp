// orvane convert: PSM or J2B module to an IT file, through the same
// recognition and converters as the window; one chosen song, or every song
// of a file of several, each into a file of its own.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "load_result.h"
#include "module_source.h"
#include "number_option.h"
#include "output_safety.h"
#include "parallel_jobs.h"
#include "temp_output.h"

namespace cli {
namespace {

constexpr uint8_t kCannotWrite = 2;  // the converters' export result for a failed write

// One IT file to write: song `song` of `input` (0: the default image).
struct ConvertJob {
  std::string input;
  std::string output;
  uint32_t song = 0;
};

// Converts one file and writes the IT image under a temporary name that
// becomes `output` only once the whole image is on disk. Returns the exit
// status.
int ConvertOne(opening::ModuleOpener& opener, const ConvertJob& job) {
  opening::Opened opened;
  const opening::OpenOptions options{.song = job.song, .acceptIt = false};
  if (const int status = OpenModule(job.input.c_str(), opener, options, &opened); status != 0) {
    return status;
  }
  TempOutput file;
  uint8_t exported = kCannotWrite;
  if (file.Create(job.output)) {
    exported = opener.ExportToFile(file.WritePath().c_str());
    if (exported == 0 && !file.Commit()) exported = kCannotWrite;
  }
  if (exported != 0) {
    std::fprintf(stderr, "%s: %s\n", job.output.c_str(), load_result::ExportMessage(exported));
    return 3;
  }
  return 0;
}

int Usage() {
  std::fputs(kConvertUsage, stderr);
  return 2;
}

struct ConvertOptions {
  std::vector<std::string> positional;
  std::string outDir;
  bool intoFolder = false;
  unsigned jobs = 0;  // 0: not given
  uint32_t song = 0;
  bool allSongs = false;
};

int ParseOptions(const Args& args, ConvertOptions* options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--all-songs") {
      options->allSongs = true;
    } else if (arg == "--out-dir" || arg == "--song" || arg == "--jobs") {
      long whole = 0;
      const bool hasValue = i + 1 < args.size();
      const std::string_view value = hasValue ? args[++i] : std::string_view();
      if (arg == "--out-dir" && hasValue) {
        options->intoFolder = true;
        options->outDir = std::string(value);
      } else if (arg == "--jobs" && hasValue && ParseWholeNumber(value, 1, 256, &whole)) {
        options->jobs = static_cast<unsigned>(whole);
      } else if (arg == "--song" && hasValue && ParseWholeNumber(value, 1, kMaxSongNumber, &whole)) {
        options->song = static_cast<uint32_t>(whole);
      } else {
        std::fprintf(stderr, "orvane: %s needs %s\n", std::string(arg).c_str(),
                     arg == "--out-dir" ? "a folder"
                     : arg == "--jobs"  ? "1 to 256"
                                        : "a song number from 1");
        return Usage();
      }
    } else if (arg.size() > 2 && arg.substr(0, 2) == "--") {
      std::fprintf(stderr, "orvane: unknown option '%s'\n", std::string(arg).c_str());
      return Usage();
    } else {
      options->positional.emplace_back(arg);
    }
  }
  const bool countFits = options->intoFolder ? !options->positional.empty()
                                             : options->positional.size() == 2;
  if (!countFits || (options->allSongs && options->song != 0) ||
      (options->jobs != 0 && !options->intoFolder)) {
    return Usage();
  }
  return 0;
}

// With --all-songs, one job per song of each input, written as STEM-K.it;
// the files are converted once here to count their songs. A file that
// cannot be converted gets no job, and its status is kept in *worst.
std::vector<ConvertJob> EachSong(opening::ModuleOpener& opener, const std::vector<ConvertJob>& files,
                                 int* worst) {
  std::vector<ConvertJob> jobs;
  for (const ConvertJob& file : files) {
    opening::Opened opened;
    const opening::OpenOptions options{.acceptIt = false};
    if (const int status = OpenModule(file.input.c_str(), opener, options, &opened); status != 0) {
      *worst = std::max(*worst, status);
      continue;
    }
    const std::filesystem::path stem = std::filesystem::path(file.output).replace_extension();
    const uint32_t count = opened.songs.count;
    for (uint32_t k = 1; k <= count; ++k) {
      jobs.push_back({file.input, stem.string() + "-" + std::to_string(k) + ".it", k});
    }
  }
  return jobs;
}

// Checks every job before the first file is written, so a clash never
// leaves half of a batch converted; then converts them, `at once` at a time.
int ConvertAll(opening::ModuleOpener& opener, const std::vector<ConvertJob>& jobs, unsigned atOnce,
               bool progress) {
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  for (const ConvertJob& job : jobs) {
    inputs.push_back(job.input);
    outputs.push_back(job.output);
  }
  if (const int status = RefuseClashingOutputs(inputs, outputs); status != 0) return status;
  if (const int status = RefuseOutputsThatAreInputs(inputs, outputs); status != 0) return status;
  const std::size_t total = jobs.size();
  return RunJobs(
      total, atOnce, [&](std::size_t i) { return ConvertOne(opener, jobs[i]); },
      [&](std::size_t i) {
        if (!progress) return;
        std::printf("[%zu/%zu] %s -> %s\n", i + 1, total, inputs[i].c_str(), outputs[i].c_str());
        std::fflush(stdout);
      });
}

}  // namespace

const char* const kConvertUsage =
    "Usage: orvane convert INPUT OUTPUT.it [--song K | --all-songs]\n"
    "       orvane convert --out-dir DIR [--jobs N] [--song K | --all-songs] INPUT...\n"
    "  --jobs N     files converted at a time with --out-dir (default: one per core)\n"
    "  --song K     song K of a file of several songs (default: the file's own choice)\n"
    "  --all-songs  every song K of each file into STEM-K.it\n";

int RunConvert(const Args& args) {
  ConvertOptions options;
  if (const int status = ParseOptions(args, &options); status != 0) return status;
  std::vector<ConvertJob> jobs;
  if (options.intoFolder) {
    const std::filesystem::path dir{options.outDir};
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
      std::fprintf(stderr, "orvane: '%s' is not a folder\n", dir.c_str());
      return 2;
    }
    for (const std::string& input : options.positional) {
      const std::filesystem::path name = std::filesystem::path(input).filename();
      jobs.push_back({input, (dir / name).replace_extension(".it").string(), options.song});
    }
  } else {
    jobs.push_back({options.positional[0], options.positional[1], options.song});
  }
  // Both converters keep their song data in large fixed arrays: heap, not stack.
  auto opener = std::make_unique<opening::ModuleOpener>();
  int worst = 0;
  if (options.allSongs) jobs = EachSong(*opener, jobs, &worst);
  const unsigned atOnce = !options.intoFolder ? 1 : options.jobs != 0 ? options.jobs : DefaultJobs();
  return std::max(worst, ConvertAll(*opener, jobs, atOnce, options.intoFolder || options.allSongs));
}

}  // namespace cli
