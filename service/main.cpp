// zemyo-service: the reference music service on loopback for the demo and the tests.
#include <signal.h>

#include <cstdio>
#include <iostream>

#include "service/service.h"

int main(int argc, char** argv) {
  service::ServiceConfig config;
  std::string error;
  int parsed = service::parseCommandLine(argc, argv, config, error);
  if (parsed == 1) {
    std::cout << service::usageText();
    return 0;
  }
  if (parsed < 0) {
    std::cerr << "zemyo-service: " << error << "\n";
    return 2;
  }

  // Block the stop signals before any host thread starts, so only sigwait below sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  service::Service svc(config);
  if (!svc.start(error)) {
    std::cerr << "zemyo-service: " << error << "\n";
    return 1;
  }
  std::cerr << svc.describe();
  std::cout << svc.readyLine() << std::endl;

  int received = 0;
  sigwait(&stopSignals, &received);
  std::cerr << "zemyo-service: stopping\n";
  svc.stop();
  return 0;
}
