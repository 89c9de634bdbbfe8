#pragma once
// A runtime folder of the test program's own (and so of the programs it starts): the monitor
// channel's name, the monitor's lock and its window live there, away from every other test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "support/temp_dir.h"

namespace monitortest {

class PrivateRuntimeDir : public ::testing::Environment {
public:
  void SetUp() override {
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    ::chmod(dir.path().c_str(), 0700);
  }
  testsupport::TempDir dir;
};

}  // namespace monitortest
