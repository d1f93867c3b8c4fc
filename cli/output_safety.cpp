/*
 * Compares output paths with the inputs and with each other before anything is written, printing
 * every conflict to stderr and returning 2 so the caller can stop. Existing files are matched by
 * device and inode; outputs not created yet are matched by their resolved path.
 */
#include "output_safety.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

namespace cli {
namespace {

struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
};

// stat() follows symlinks, so a link and its target share one identity.
FileIdentity IdentityOf(const std::string& path) {
  struct stat info {};
  // Any stat failure, whether a missing file or a denied permission, gives exists false, which
  // SameFile never matches.
  if (stat(path.c_str(), &info) != 0) return {};
  return {true, info.st_dev, info.st_ino};
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

// Two outputs that do not exist yet still clash when their names resolve to
// one place (a/./x.it and a/x.it, or a folder reached through a symlink).
std::string PlaceOf(const std::string& path) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  // weakly_canonical follows symlinks in the part that exists; when it fails, only lexical
  // normalisation is done, which resolves no links.
  return error ? std::filesystem::path(path).lexically_normal().string() : resolved.string();
}

}  // namespace

int RefuseOutputsThatAreInputs(const std::vector<std::string>& inputs,
                               const std::vector<std::string>& outputs) {
  int status = 0;
  for (const std::string& output : outputs) {
    const FileIdentity written = IdentityOf(output);
    if (!written.exists) continue;
    for (const std::string& input : inputs) {
      if (!SameFile(written, IdentityOf(input))) continue;
      std::fprintf(stderr,
                   "orvane: the output '%s' is the input '%s'; refusing to overwrite it "
                   "(nothing written)\n",
                   output.c_str(), input.c_str());
      status = 2;
      // One message per output is enough; the later outputs are still checked.
      break;
    }
  }
  return status;
}

int RefuseClashingOutputs(const std::vector<std::string>& inputs,
                          const std::vector<std::string>& outputs) {
  std::vector<std::string> places;
  std::vector<FileIdentity> identities;
  places.reserve(outputs.size());
  for (const std::string& output : outputs) {
    places.push_back(PlaceOf(output));
    identities.push_back(IdentityOf(output));
  }
  int status = 0;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      // A pair clashes when it shares a resolved place, or is one existing file under two names,
      // such as hard links.
      if (places[i] != places[j] && !SameFile(identities[i], identities[j])) continue;
      if (status == 0) {
        std::fputs("orvane: some inputs would be written to the same output; nothing converted:\n",
                   stderr);
      }
      // inputs is indexed in step with outputs, so it needs at least as many entries.
      std::fprintf(stderr, "  '%s' and '%s' both -> '%s'\n", inputs[i].c_str(), inputs[j].c_str(),
                   outputs[j].c_str());
      // Every clashing pair is listed, under a single heading.
      status = 2;
    }
  }
  if (status != 0) {
    std::fputs("Rename one of each pair, or convert them in separate runs.\n", stderr);
  }
  return status;
}

}  // namespace cli
