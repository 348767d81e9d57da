# The engine's portable tests under Wine: the request's parts (headers,
# multipart pieces). The tests against servers run on Windows through
# kestrel-host.exe (host/tests/windows_end_to_end.py).
kestrel_test(kestrel_engine_unit_tests
  SOURCES request_parts_test.cc
  LIBS kestrel_engine
  LABELS windows_plugin
  ONE_PROCESS)
