// libcurl's process-wide initialisation.
#include "platform/http/curl_global.h"

#include <curl/curl.h>

namespace kestrel::inet {

bool EnsureCurlInitialized() {
  // A function-local static is initialised exactly once, also when several
  // threads arrive at the same time.
  static const bool initialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return initialized;
}

}  // namespace kestrel::inet
