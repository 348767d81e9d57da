# Windows builds (mingw-w64, see the toolchain files): the C and C++ runtimes
# linked statically, so that the DLL and the programs need nothing beside the
# system DLLs; Unicode Win32 API declarations; tests discovered when CTest
# runs (under Wine), not at build time.
if(NOT WIN32)
  return()
endif()

add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
# std::binary_semaphore on the system's semaphores (through winpthreads): GCC
# 12's own implementation for targets without a futex loses releases (GCC bug
# 106183), which leaves a caller waiting for ever for a call that has ended.
add_compile_definitions(_GLIBCXX_USE_POSIX_SEMAPHORE=1)
add_link_options(-static -static-libgcc -static-libstdc++)
# GCC 12 reports std::string concatenations at -O3 as overlapping copies
# (GCC bug 105329), a false alarm.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
endif()

# Benchmarks need Google Benchmark for Windows, which Debian does not ship.
set(KESTREL_BENCH OFF CACHE BOOL "Build the benchmarks" FORCE)

# The Windows system libraries the platform layers use.
set(KESTREL_WIN_LIBS oleaut32 ole32 wininet urlmon version advapi32 user32 shlwapi)

# kestrel_wine_prefix(<dir>): where CTest's Wine prefix lives (set up by
# scripts/wine-prefix.sh before the tests run).
set(KESTREL_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix" CACHE PATH "Wine prefix of the tests")
