// orvane convert: PSM or J2B module to an IT file, through the same
// recognition and converters as the window.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "commands.h"
#include "module_loader.h"
#include "module_source.h"

namespace cli {
namespace {

// Converts one file and writes the IT image. Returns the exit status.
int ConvertOne(Converters& converters, const std::string& input, const std::string& output) {
  uint32_t formatCode = 0;
  if (const int status = ConvertModule(input.c_str(), converters, &formatCode); status != 0) {
    return status;
  }
  const uint8_t exported = formatCode == loader::kFormatPsm
                               ? converters.psm.ExportToFile(output.c_str())
                               : converters.j2b.ExportToFile(output.c_str());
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

}  // namespace

int RunConvert(const Args& args) {
  auto converters = std::make_unique<Converters>();
  if (!args.empty() && args[0] == "--out-dir") {
    if (args.size() < 3) return Usage();
    const std::filesystem::path dir{std::string(args[1])};
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
      std::fprintf(stderr, "orvane: '%s' is not a folder\n", dir.c_str());
      return 2;
    }
    const std::size_t total = args.size() - 2;
    int worst = 0;
    for (std::size_t i = 0; i < total; ++i) {
      const std::filesystem::path input{std::string(args[i + 2])};
      const std::filesystem::path output = dir / input.filename().replace_extension(".it");
      std::printf("[%zu/%zu] %s -> %s\n", i + 1, total, input.c_str(), output.c_str());
      std::fflush(stdout);
      const int status = ConvertOne(*converters, input.string(), output.string());
      if (status > worst) worst = status;
    }
    return worst;
  }
  if (args.size() != 2) return Usage();
  return ConvertOne(*converters, std::string(args[0]), std::string(args[1]));
}

}  // namespace cli
