# The engine's portable tests under Wine: the request's parts (headers,
# multipart pieces). The tests against servers run on Windows through
# kestrel-host.exe (host/tests/windows_end_to_end.py).
kestrel_test(kestrel_engine_unit_tests
  SOURCES request_parts_test.cc
  LIBS kestrel_engine
  LABELS windows_plugin
  ONE_PROCESS)

# A process exit while the stop watcher's thread holds its lock (in a check
# that never returns): the system ends that thread, the watcher's teardown in
# the library must not wait for the lock.
add_library(kestrel_watcher_exit_library SHARED watcher_exit_library.cc)
target_link_libraries(kestrel_watcher_exit_library PRIVATE kestrel_engine)
set_target_properties(kestrel_watcher_exit_library PROPERTIES PREFIX "")
add_executable(kestrel_watcher_exit_test watcher_exit_test.cc)
add_test(NAME kestrel_watcher_exit_test
         COMMAND kestrel_watcher_exit_test $<TARGET_FILE:kestrel_watcher_exit_library>)
set_tests_properties(kestrel_watcher_exit_test PROPERTIES TIMEOUT 60 LABELS windows_plugin)
