// One-time, thread-safe initialisation of libcurl for the process.
#ifndef KESTREL_PLATFORM_HTTP_CURL_GLOBAL_H_
#define KESTREL_PLATFORM_HTTP_CURL_GLOBAL_H_

namespace kestrel::inet {

// Runs curl_global_init once; answers whether it succeeded. libcurl stays
// initialised until the process ends (no cleanup: other threads may still
// hold handles while static objects are destroyed).
bool EnsureCurlInitialized();

}  // namespace kestrel::inet

#endif  // KESTREL_PLATFORM_HTTP_CURL_GLOBAL_H_
