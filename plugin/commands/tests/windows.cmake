# The commands' portable tests under Wine: the catalogue's tables against the
# expected catalogue and the number reader. (The manifest and dispatch tests
# load libHTTP.so; on Windows kestrel-host.exe's end-to-end tests cover them.)
kestrel_test(kestrel_commands_unit_tests
  SOURCES parse_decimal_test.cc catalogue_texts_test.cc catalogue_fixture.cc
  LIBS kestrel_commands kestrel_framework
  LABELS windows_plugin
  ONE_PROCESS)
target_compile_definitions(kestrel_commands_unit_tests PRIVATE
  KESTREL_CATALOGUE_FIXTURE="${CMAKE_CURRENT_SOURCE_DIR}/catalogue_expected.txt")
