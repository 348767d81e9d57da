# The Windows internet layer's tests that need no server (the ones against
# servers run through kestrel-host.exe, host/tests/windows_end_to_end.py).
kestrel_test(kestrel_platform_http_win_test
  SOURCES inet_win_test.cc
  LIBS kestrel_platform_http
  LABELS windows_plugin
  ONE_PROCESS)
