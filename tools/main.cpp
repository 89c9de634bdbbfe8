// zemyo-tool: drives the engine from a terminal, without the player's window.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/command.h"

#include "platform/version_stamp.inc"

int main(int argc, char** argv) {
  auto& list = tool::commands();
  // Sorted by name so the help lists the commands alphabetically.
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "help")) {
    std::printf("usage: zemyo-tool COMMAND [ARGS...]\n\ncommands:\n");
    for (const auto& c : list) std::printf("  %s\n", c.usage.c_str());
    // A call with no command prints the help and exits with 2; an explicit help request exits with
    // 0.
    return argc < 2 ? 2 : 0;
  }
  for (const auto& c : list) {
    // The handler receives only the arguments after the command's name: `db list` passes {"list"}.
    if (c.name == argv[1]) return c.handler(tool::Args(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "zemyo-tool: unknown command '%s' (try --help)\n", argv[1]);
  return 2;
}
