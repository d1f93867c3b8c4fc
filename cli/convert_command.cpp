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
#include "output_safety.h"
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
  std::fputs("Usage: orvane convert INPUT OUTPUT.it\n"
             "       orvane convert --out-dir DIR INPUT...\n",
             stderr);
  return 2;
}

int ConvertIntoFolder(const Args& args) {
  const std::filesystem::path dir{std::string(args[1])};
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    std::fprintf(stderr, "orvane: '%s' is not a folder\n", dir.c_str());
    return 2;
  }
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::filesystem::path input{std::string(args[i])};
    inputs.push_back(input.string());
    outputs.push_back((dir / input.filename().replace_extension(".it")).string());
  }
  // The whole batch is refused before the first file is written, so a
  // clash never leaves half of it converted.
  if (const int status = RefuseClashingOutputs(inputs, outputs); status != 0) return status;
  if (const int status = RefuseOutputsThatAreInputs(inputs, outputs); status != 0) return status;

  auto converters = std::make_unique<Converters>();
  const std::size_t total = inputs.size();
  int worst = 0;
  for (std::size_t i = 0; i < total; ++i) {
    std::printf("[%zu/%zu] %s -> %s\n", i + 1, total, inputs[i].c_str(), outputs[i].c_str());
    std::fflush(stdout);
    const int status = ConvertOne(*converters, inputs[i], outputs[i]);
    if (status > worst) worst = status;
  }
  return worst;
}

}  // namespace

int RunConvert(const Args& args) {
  if (!args.empty() && args[0] == "--out-dir") {
    if (args.size() < 3) return Usage();
    return ConvertIntoFolder(args);
  }
  if (args.size() != 2) return Usage();
  const std::string input(args[0]);
  const std::string output(args[1]);
  if (const int status = RefuseOutputsThatAreInputs({input}, {output}); status != 0) return status;
  auto converters = std::make_unique<Converters>();
  return ConvertOne(*converters, input, output);
}

}  // namespace cli
