#pragma once
// The subcommands of zemyo-tool. A command file registers itself with a static Registrar:
//   static tool::Registrar reg{"db", "db check | db list", &runDb};
#include <functional>
#include <string>
#include <vector>

namespace tool {

using Args = std::vector<std::string>;
using Handler = int (*)(const Args& args);  // args after the command name; returns the exit code

struct Command {
  std::string name;
  std::string usage;
  Handler handler;
};

std::vector<Command>& commands();

struct Registrar {
  Registrar(std::string name, std::string usage, Handler handler) {
    commands().push_back({std::move(name), std::move(usage), handler});
  }
};

// Prints the command's line of `zemyo-tool --help` as its usage on stderr; returns 2 (the exit
// status of a command given wrong arguments). One text per command, so the two never disagree.
int usage(const std::string& command);

// Sets up what every command needs: settings loaded from the user's INI and the log path.
void initEnvironment();

}  // namespace tool
