/*
 * Keeps the list of subcommands and the start-up steps they share. The list is a function-local
 * static, so Registrar objects built during the static initialization of other files can append to
 * it before main runs.
 */
#include "tools/command.h"

#include <cstdio>

#include "settings/global.h"
#include "platform/paths.h"
#include "vexil/log.h"

namespace tool {

std::vector<Command>& commands() {
  static std::vector<Command> list;
  return list;
}

int usage(const std::string& command) {
  for (const auto& c : commands()) {
    if (c.name == command) std::fprintf(stderr, "usage: zemyo-tool %s\n", c.usage.c_str());
  }
  return 2;
}

void initEnvironment() {
  static bool done = false;
  if (done) return;
  done = true;
  const auto paths = platform::Paths::current();
  paths.createFolders();
  auto& g = Global::instance();
  g.load(paths.iniFile, paths.musicDir);
  vexil::Log::instance().setPath(paths.logFile);
  vexil::Log::instance().setEnabledFlag(&g.useLog_);
}

}  // namespace tool
