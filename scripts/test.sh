#!/usr/bin/env bash
# The whole test suite on a fresh machine: installs what is missing, builds with AddressSanitizer
# and UndefinedBehaviorSanitizer, runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=${ZEMYO_TEST_BUILD:-build-test}
# Configured every time (quick when nothing changed) so folders added since the last run join.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEMYO_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

# Headless Qt: no display, and Qt WebEngine refuses to run as root without this switch.
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
export QT_LOGGING_RULES="qt.webenginecontext=false"
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1"
# Tests never touch the real user's files: every XDG folder points into a private scratch area.
scratch=$(mktemp -d /tmp/zemyo-tests-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
  XDG_STATE_HOME="$scratch/state" XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

ctest --test-dir "$build" -j"$(nproc)" --output-on-failure --timeout 600
