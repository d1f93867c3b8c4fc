#pragma once

// Each sub-command of `orvane` lives in a file of its own and gets the
// arguments that follow its name (args[0] is the first of them).
// Exit statuses: 0 success, 1 load failure, 2 usage error, 3 export failure.

#include <string_view>
#include <vector>

namespace cli {

using Args = std::vector<std::string_view>;

// Each command's usage text, printed by `orvane COMMAND --help`.
extern const char* const kConvertUsage;
extern const char* const kRenderUsage;
extern const char* const kInfoUsage;
extern const char* const kPlayUsage;

int RunConvert(const Args& args);
int RunRender(const Args& args);
int RunInfo(const Args& args);
int RunPlay(const Args& args);

}  // namespace cli
