#pragma once

// Writes a result under a temporary name beside its final path and renames
// it into place only when complete, so an interrupted or failed command
// never leaves a partial file under the name the user asked for. While one
// is open, Ctrl+C, SIGTERM and SIGHUP remove the temporary file before the
// program ends.
//
// An output that already exists and is not a regular file (/dev/null, a
// pipe, a terminal) is written directly: it cannot be renamed over.

#include <string>

namespace cli {

class TempOutput {
 public:
  TempOutput() = default;
  ~TempOutput();  // removes the temporary file unless Commit succeeded
  TempOutput(const TempOutput&) = delete;
  TempOutput& operator=(const TempOutput&) = delete;

  // Creates the temporary file for `finalPath`. False (errno set) when no
  // file can be created beside it.
  bool Create(const std::string& finalPath);
  // The name to write to.
  const std::string& WritePath() const { return writePath_; }
  // Moves the written file to its final name. False when the rename fails;
  // the temporary file is then removed.
  bool Commit();
  // Removes the temporary file now.
  void Discard();

 private:
  std::string finalPath_;
  std::string writePath_;
  bool temporary_ = false;
};

}  // namespace cli
