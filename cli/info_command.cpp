#include <cstdio>

#include "commands.h"

namespace cli {

int RunInfo(const Args&) {
  std::fputs("orvane: 'info' is not available in this build yet\n", stderr);
  return 2;
}

}  // namespace cli
