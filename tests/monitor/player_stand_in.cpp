// A stand-in for the player in the monitor tests: it creates the real monitor channel as the
// player does, says "ready", and then ends as told on standard input: "exit" marks a normal
// exit, "restart" also asks for the restart, end of input ends it without the mark. A test may
// kill it at any time instead.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "app/channels/monitor_channel.h"

int main() {
  MonitorChannel channel;
  if (!channel.create(7, static_cast<std::uint32_t>(::getpid()), "OS : 6.1, APP : 1.0.0.1, IE : 11")) return 2;
  channel.setSession("1.0.0.1&6.1&5^token^demo");
  channel.recordAction("CZemyoMusicDlg::OnCommand", "1001:0");
  channel.recordAction("CSetupDlg::OnInitDialog", "");
  std::printf("ready\n");
  std::fflush(stdout);
  std::string line;
  if (!std::getline(std::cin, line)) _exit(3);  // no mark, no cleanup: like a crash
  if (line == "exit" || line == "restart") {
    channel.setNormalExit(true);
    if (line == "restart") channel.setRestartElevated(true);
  }
  return 0;
}
