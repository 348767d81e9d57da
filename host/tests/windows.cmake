# kestrel-host.exe tests under Wine: the script parser and the progress line
# as on Linux, and end to end against HTTP.dll with servers on the Linux side
# (windows_end_to_end.py, one CTest test per case).
add_library(kestrel_host_script STATIC ../script.cc ../text.cc)
target_include_directories(kestrel_host_script PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
kestrel_test(host_script_test SOURCES script_test.cc LIBS kestrel_host_script
             LABELS windows_plugin ONE_PROCESS)
kestrel_test(host_progress_test SOURCES progress_test.cc ../progress.cc ../terminal_win.cc
             LABELS windows_plugin ONE_PROCESS)
target_include_directories(host_progress_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/..)

add_executable(kestrel_add_root_cert add_root_cert.cc)
target_link_libraries(kestrel_add_root_cert PRIVATE crypt32)
target_link_options(kestrel_add_root_cert PRIVATE -municode)

# Ends the process with a command running, without unloading the plug-in.
add_executable(kestrel_exit_while_running exit_while_running.cc)
target_link_libraries(kestrel_exit_while_running PRIVATE kestrel_host_core oleaut32)

find_package(Python3 COMPONENTS Interpreter REQUIRED)
# The Linux build whose manifest the Windows one must match.
set(KESTREL_LINUX_BUILD "${PROJECT_SOURCE_DIR}/build" CACHE PATH
    "Linux build folder, for the manifest comparison")
set(e2e_env
  "KESTREL_HOST_EXE=$<TARGET_FILE:kestrel-host>"
  "KESTREL_PLUGIN_DLL=$<TARGET_FILE:HTTP>"
  "KESTREL_ROOT_CERT_TOOL=$<TARGET_FILE:kestrel_add_root_cert>"
  "KESTREL_EXIT_WHILE_RUNNING=$<TARGET_FILE:kestrel_exit_while_running>"
  "KESTREL_TEST_SERVER=${PROJECT_SOURCE_DIR}/plugin/platform/http/tests/servers/http_test_server.py"
  "KESTREL_LINUX_HOST=${KESTREL_LINUX_BUILD}/host/kestrel-host"
  "KESTREL_LINUX_PLUGIN=${KESTREL_LINUX_BUILD}/plugin/libHTTP.so"
  "KESTREL_VERSION_FIXTURES=${PROJECT_SOURCE_DIR}/plugin/platform/version/tests/fixtures")
foreach(case Download ProgressBar ProxyAuthentication Https Upload Manifest UnloadWhileRunning
             ExitWhileRunning DefaultBrowser)
  add_test(NAME WindowsEndToEnd.${case}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/windows_end_to_end.py ${case})
  set_tests_properties(WindowsEndToEnd.${case} PROPERTIES
    ENVIRONMENT "${e2e_env}" TIMEOUT 180 LABELS windows_plugin)
endforeach()
# The system-query case sets the user's proxy in the prefix's registry, which
# every other session would use meanwhile: it runs alone.
set_tests_properties(WindowsEndToEnd.DefaultBrowser PROPERTIES RUN_SERIAL TRUE)
# Two host runs of up to 150 s each (a run that is killed then fails).
set_tests_properties(WindowsEndToEnd.UnloadWhileRunning PROPERTIES TIMEOUT 330)
