#pragma once
// A memory ceiling for test programs that feed the engine hostile input: a runaway allocation
// fails that test (as std::bad_alloc, or the sanitizer ending the program with a report) instead
// of taking the memory of the whole machine. Include in exactly one source file of the program.
#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
#define ZEMYO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEMYO_TEST_ASAN 1
#endif
#endif

#ifdef ZEMYO_TEST_ASAN
// The sanitizer reserves far more address space than it uses, so the limit is its own: single
// allocations above 512 MiB fail as bad_alloc, and a resident size above 2 GiB ends the program.
// Options given in ASAN_OPTIONS still win.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=512:hard_rss_limit_mb=2048";
}
#else
namespace testsupport {
// Data segment and private mappings together: 2 GiB.
inline const bool kMemoryLimited = [] {
  rlimit limit{rlim_t{2} << 30, rlim_t{2} << 30};
  return ::setrlimit(RLIMIT_DATA, &limit) == 0;
}();
}  // namespace testsupport
#endif
