# Build options and the helpers that every subsystem uses to declare its
# tests, benchmarks and fuzz targets.

option(KESTREL_WERROR "Treat warnings as errors" OFF)
option(KESTREL_BENCH "Build the benchmarks" ON)
option(KESTREL_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
set(KESTREL_SANITIZE "" CACHE STRING "Comma-separated sanitizers, e.g. address,undefined or thread")

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
                    -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough)
if(KESTREL_WERROR)
  add_compile_options(-Werror)
endif()

if(KESTREL_SANITIZE)
  add_compile_options(-fsanitize=${KESTREL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${KESTREL_SANITIZE})
endif()

if(KESTREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KESTREL_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# kestrel_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [ONE_PROCESS])
# One GoogleTest executable registered with CTest; every test of it is one CTest test,
# or, with ONE_PROCESS, the whole executable is one CTest test.
function(kestrel_test name)
  cmake_parse_arguments(T "ONE_PROCESS" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_ONE_PROCESS)
    # All tests in one process, for fixtures too slow to start for each test.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ${props})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  endif()
endfunction()

# kestrel_benchmark(<name> SOURCES ... [LIBS ...])
function(kestrel_benchmark name)
  if(NOT KESTREL_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# kestrel_fuzzer(fuzz_<name> SOURCES ... [LIBS ...])
# Fuzz target names start with "fuzz_"; scripts/fuzz.sh runs every one of them.
function(kestrel_fuzzer name)
  if(NOT KESTREL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
