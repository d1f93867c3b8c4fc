#include <cstdio>

#include "commands.h"

namespace cli {

int RunPlay(const Args&) {
  std::fputs("orvane: 'play' is not available in this build yet\n", stderr);
  return 2;
}

}  // namespace cli
