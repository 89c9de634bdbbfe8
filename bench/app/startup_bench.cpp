// Time from starting the player to its window being up and its event loop running, then ending.
// Each run uses a fresh private profile (first start: settings defaults, a new database) or a
// warm one (second and later starts), offscreen.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

extern char** environ;

namespace {

double runPlayerOnce() {
  const std::string player = ZEMYO_BUILD_DIR "/app/player/zemyomusic";
  char a0[] = "zemyomusic", a1[] = "--quit-after", a2[] = "0";
  char* argv[] = {a0, a1, a2, nullptr};
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, player.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void prepareProfile(bool fresh) {
  static std::string home = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zemyo-bench-XXXXXX").string();
    return std::string(mkdtemp(tmpl.data()));
  }();
  if (fresh) std::filesystem::remove_all(home + "/profile");
  std::filesystem::create_directories(home + "/profile/run");
  std::filesystem::permissions(home + "/profile/run", std::filesystem::perms::owner_all);
  setenv("HOME", (home + "/profile").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home + "/profile/run").c_str(), 1);
  for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) unsetenv(v);
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

void BM_StartToWindowAndQuit(benchmark::State& state) {
  const bool fresh = state.range(0) == 1;
  prepareProfile(true);
  if (!fresh) runPlayerOnce();
  for (auto _ : state) {
    prepareProfile(fresh);
    double s = runPlayerOnce();
    if (s < 0) state.SkipWithError("cannot start the player");
    state.SetIterationTime(s);
  }
}
BENCHMARK(BM_StartToWindowAndQuit)->Arg(1)->Arg(0)->ArgNames({"fresh"})->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
