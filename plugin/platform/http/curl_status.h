// Translation of libcurl's result codes into the layer's status codes.
#ifndef KESTREL_PLATFORM_HTTP_CURL_STATUS_H_
#define KESTREL_PLATFORM_HTTP_CURL_STATUS_H_

#include <curl/curl.h>

#include "platform/http/inet_status.h"

namespace kestrel::inet {

// `verify_result` is CURLINFO_SSL_VERIFYRESULT of the transfer (an OpenSSL
// X509_V_* number); it tells the certificate failures apart.
Status StatusFromCurl(CURLcode code, long verify_result);

}  // namespace kestrel::inet

#endif  // KESTREL_PLATFORM_HTTP_CURL_STATUS_H_
