# The support library's tests on Windows, under Wine: the portable ones, and
# the file-system tests with drive letters and backslashes. The code page
# tests expect Windows-1252, the ANSI code page of the Wine prefix the tests
# run in (scripts/wine-prefix.sh).
kestrel_test(support_tests
  SOURCES
    wide_text_test.cc
    wide_text_edit_test.cc
    wide_text_format_test.cc
    wide_text_list_test.cc
    codepage_test.cc
    text_list_test.cc
    encoders_test.cc
    url_decode_test.cc
    file_tests_win_test.cc
    sys_string_win_test.cc
  LIBS kestrel_support kestrel_platform_codepage kestrel_platform_fs shell32 oleaut32
  LABELS windows_plugin
  ONE_PROCESS)
