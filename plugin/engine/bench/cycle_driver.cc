// The engine alone, without the framework's threads and notifications:
// COUNT cycles of Start, Read (memory mode) and Stop of one session on the
// calling thread, or COUNT GetContentLength calls after one Start. It shows
// what the engine and the internet layer cost per request, beside what
// read_driver measures through the whole plug-in.
//
//   cycle_driver PORT RESOURCE COUNT [--head]
//
// Prints "seconds=S code=0 requests=COUNT".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/http_session.h"
#include "engine/inspect.h"
#include "engine/lifecycle.h"
#include "engine/transfer.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: cycle_driver PORT RESOURCE COUNT [--head]\n");
    return 2;
  }
  using namespace kestrel;
  const int port = std::atoi(argv[1]);
  const std::string resource = argv[2];
  const long count = std::strtol(argv[3], nullptr, 10);
  const bool head = argc > 4 && std::strcmp(argv[4], "--head") == 0;
  auto session = CreateHttpSession();
  session->WriteField(session->host, WideText(u"127.0.0.1"));
  session->WriteField(session->resource, WideText(resource.c_str()));
  session->WriteField(session->port, port);
  session->WriteField(session->portIsDefault, false);
  const WideText direct(u"direct");
  const auto started = std::chrono::steady_clock::now();
  std::int32_t code = 0;
  if (head) {
    code = engine::Start(*session, direct);
    for (long i = 0; i < count && code == 0; ++i) {
      WideText length;
      code = engine::GetContentLength(*session, &length);
    }
    engine::Stop(*session);
  }
  for (long i = 0; !head && i < count && code == 0; ++i) {
    code = engine::Start(*session, direct);
    if (code == 0) code = engine::Read(*session, engine::ReadCallbacks{});
    engine::Stop(*session);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (code != 0) {
    std::fprintf(stderr, "cycle_driver: a request failed with %d\n", code);
    return 1;
  }
  std::printf("seconds=%.4f code=0 requests=%ld\n", seconds, count);
  return 0;
}
