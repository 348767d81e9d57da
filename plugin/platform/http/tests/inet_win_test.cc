// The Windows internet layer's request options, on a request that is never
// sent (nothing goes on the network).
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/http/inet.h"

namespace kestrel::inet {
namespace {

struct Opened {
  InternetHandle internet;
  ConnectionHandle connection;
  RequestHandle request;
};

Opened OpenUnsent() {
  Opened o;
  EXPECT_EQ(OpenInternet(InternetOptions{}, &o.internet), kOk);
  if (!o.internet) return o;
  EXPECT_EQ(Connect(*o.internet, "127.0.0.1", 9, Service::kHttp, "", "", &o.connection), kOk);
  if (!o.connection) return o;
  EXPECT_EQ(OpenRequest(*o.connection, "GET", "/x", "", "", {}, kHttpRequestFlags, &o.request),
            kOk);
  return o;
}

TEST(InetWinTest, ReadBufferSizeIsTakenWhateverTheValue) {
  Opened o = OpenUnsent();
  ASSERT_TRUE(o.request);
  // Inside the bounds, at them and outside them: brought inside and passed
  // on; a system that ignores the hint (Wine) is no failure either.
  for (std::uint32_t value : {0u, 1u, kMinReadBuffer, 300000u, kMaxReadBuffer, 0xFFFFFFFFu}) {
    EXPECT_EQ(SetOption(*o.request, Option::kReadBufferSize, value), kOk) << value;
  }
  EXPECT_EQ(SetOption(*o.request, Option::kReadBufferSize, "65536"), kErrorInvalidOption);
}

TEST(InetWinTest, OptionsOfTheWrongKindAreRefused) {
  Opened o = OpenUnsent();
  ASSERT_TRUE(o.request);
  EXPECT_EQ(SetOption(*o.request, Option::kProxyUsername, 5u), kErrorInvalidOption);
  EXPECT_EQ(SetOption(*o.request, Option::kReceiveTimeout, "5"), kErrorInvalidOption);
  EXPECT_EQ(SetOption(*o.request, Option::kReceiveTimeout, 5000u), kOk);
}

}  // namespace
}  // namespace kestrel::inet
