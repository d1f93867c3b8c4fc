#include <cstdio>

#include "commands.h"

namespace cli {

int RunRender(const Args&) {
  std::fputs("orvane: 'render' is not available in this build yet\n", stderr);
  return 2;
}

}  // namespace cli
