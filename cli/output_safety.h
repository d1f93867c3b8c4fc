#pragma once

// Checks made before a command writes anything: an output may never be one
// of the command's own inputs (compared by device and inode, so a symlink
// or a hard link is caught as well as the same name), and one run may never
// write two results to one path.

#include <string>
#include <vector>

namespace cli {

// Prints why and returns 2 when an output is one of the inputs; 0 otherwise.
// Outputs that do not exist yet cannot be an input and pass.
int RefuseOutputsThatAreInputs(const std::vector<std::string>& inputs,
                               const std::vector<std::string>& outputs);

// Prints every pair of outputs that would land on one file and returns 2;
// 0 when all outputs are distinct. `inputs[i]` produced `outputs[i]`.
int RefuseClashingOutputs(const std::vector<std::string>& inputs,
                          const std::vector<std::string>& outputs);

}  // namespace cli
