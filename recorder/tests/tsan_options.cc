// Under ThreadSanitizer, points it at tests/tsan.supp (Qt is not
// instrumented; see there). TSAN_OPTIONS from the environment still adds to
// and overrides these defaults.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TAPEWELL_UNDER_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define TAPEWELL_UNDER_TSAN 1
#endif

#ifdef TAPEWELL_UNDER_TSAN
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_options() {
  return "suppressions=" TAPEWELL_TSAN_SUPPRESSIONS;
}
#endif
