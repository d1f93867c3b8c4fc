// orvane convert: PSM or J2B module to an IT file, through the same
// recognition and converters as the window.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "module_loader.h"
#include "module_source.h"
#include "number_option.h"
#include "output_safety.h"
#include "parallel_jobs.h"
#include "temp_output.h"

namespace cli {
namespace {

constexpr uint8_t kCannotWrite = 2;  // the converters' export result for a failed write

// Converts one file and writes the IT image under a temporary name that
// becomes `output` only once the whole image is on disk. Returns the exit
// status.
int ConvertOne(Converters& converters, const std::string& input, const std::string& output) {
  uint32_t formatCode = 0;
  if (const int status = ConvertModule(input.c_str(), converters, &formatCode); status != 0) {
    return status;
  }
  TempOutput file;
  uint8_t exported = kCannotWrite;
  if (file.Create(output)) {
    const char* path = file.WritePath().c_str();
    exported = formatCode == loader::kFormatPsm ? converters.psm.ExportToFile(path)
                                                : converters.j2b.ExportToFile(path);
    if (exported == 0 && !file.Commit()) exported = kCannotWrite;
  }
  if (exported != 0) {
    std::fprintf(stderr, "%s: %s\n", output.c_str(), loader::ExportResultMessage(exported));
    return 3;
  }
  return 0;
}

int Usage() {
  std::fputs(kConvertUsage, stderr);
  return 2;
}

// `args` after --out-dir DIR: the inputs, and --jobs N anywhere among them.
int ConvertIntoFolder(const std::filesystem::path& dir, const Args& args) {
  unsigned jobs = DefaultJobs();
  Args files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--jobs") {
      files.push_back(args[i]);
      continue;
    }
    long whole = 0;
    if (i + 1 >= args.size() || !ParseWholeNumber(args[i + 1], 1, 256, &whole)) {
      std::fputs("orvane: --jobs needs 1 to 256\n", stderr);
      return Usage();
    }
    jobs = static_cast<unsigned>(whole);
    ++i;
  }
  if (files.empty()) return Usage();
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    std::fprintf(stderr, "orvane: '%s' is not a folder\n", dir.c_str());
    return 2;
  }
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  for (const std::string_view file : files) {
    const std::filesystem::path input{std::string(file)};
    inputs.push_back(input.string());
    outputs.push_back((dir / input.filename().replace_extension(".it")).string());
  }
  // The whole batch is refused before the first file is written, so a
  // clash never leaves half of it converted.
  if (const int status = RefuseClashingOutputs(inputs, outputs); status != 0) return status;
  if (const int status = RefuseOutputsThatAreInputs(inputs, outputs); status != 0) return status;

  auto converters = std::make_unique<Converters>();
  const std::size_t total = inputs.size();
  return RunJobs(
      total, jobs, [&](std::size_t i) { return ConvertOne(*converters, inputs[i], outputs[i]); },
      [&](std::size_t i) {
        std::printf("[%zu/%zu] %s -> %s\n", i + 1, total, inputs[i].c_str(), outputs[i].c_str());
        std::fflush(stdout);
      });
}

}  // namespace

const char* const kConvertUsage =
    "Usage: orvane convert INPUT OUTPUT.it\n"
    "       orvane convert --out-dir DIR [--jobs N] INPUT...\n"
    "  --jobs N   files converted at a time with --out-dir (default: one per core)\n";

int RunConvert(const Args& args) {
  if (!args.empty() && args[0] == "--out-dir") {
    if (args.size() < 3) return Usage();
    return ConvertIntoFolder(std::string(args[1]), Args(args.begin() + 2, args.end()));
  }
  if (args.size() != 2) return Usage();
  const std::string input(args[0]);
  const std::string output(args[1]);
  if (const int status = RefuseOutputsThatAreInputs({input}, {output}); status != 0) return status;
  auto converters = std::make_unique<Converters>();
  return ConvertOne(*converters, input, output);
}

}  // namespace cli
