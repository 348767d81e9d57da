// CURLcode -> Status. Every libcurl code that an HTTP transfer can end with
// has a line here; the rest fall back to kErrorInternal.
#include "platform/http/curl_status.h"

namespace kestrel::inet {
namespace {

// OpenSSL's X509_V_ERR_* numbers (x509_vfy.h), copied as plain values so the
// layer does not depend on the OpenSSL headers.
constexpr long kX509Ok = 0;
constexpr long kX509Unspecified = 1;
constexpr long kX509CertNotYetValid = 9;
constexpr long kX509CertHasExpired = 10;
constexpr long kX509DepthZeroSelfSigned = 18;
constexpr long kX509SelfSignedInChain = 19;
constexpr long kX509UnableToGetIssuerLocally = 20;
constexpr long kX509UnableToVerifyLeaf = 21;
constexpr long kX509HostnameMismatch = 62;
constexpr long kX509EmailMismatch = 63;
constexpr long kX509IpAddressMismatch = 64;

Status CertificateStatus(long verify_result) {
  switch (verify_result) {
    // libcurl checks the host name itself after a successful chain check;
    // with OpenSSL 3 a mismatch then reads "unspecified" (seen with libcurl
    // 7.88), or "ok" in other builds.
    case kX509Ok:
    case kX509Unspecified:
    case kX509HostnameMismatch:
    case kX509EmailMismatch:
    case kX509IpAddressMismatch:
      return kErrorSecCertCnInvalid;
    case kX509CertNotYetValid:
    case kX509CertHasExpired:
      return kErrorSecCertDateInvalid;
    case kX509DepthZeroSelfSigned:
    case kX509SelfSignedInChain:
    case kX509UnableToGetIssuerLocally:
    case kX509UnableToVerifyLeaf:
      return kErrorInvalidCa;
    default:
      return kErrorSecInvalidCert;
  }
}

}  // namespace

Status StatusFromCurl(CURLcode code, long verify_result) {
  switch (code) {
    case CURLE_OK:
      return kOk;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return kErrorUnrecognizedScheme;
    case CURLE_URL_MALFORMAT:
      return kErrorInvalidUrl;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
      return kErrorNameNotResolved;
    case CURLE_COULDNT_CONNECT:
      return kErrorCannotConnect;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_FILESIZE_EXCEEDED:
      return kErrorHttpInvalidServerResponse;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
      return kErrorConnectionAborted;
    case CURLE_SEND_ERROR:
      return kErrorConnectionReset;
    case CURLE_READ_ERROR:
      return kErrorReadFault;
    case CURLE_OUT_OF_MEMORY:
      return kErrorNotEnoughMemory;
    case CURLE_OPERATION_TIMEDOUT:
      return kErrorTimeout;
    case CURLE_ABORTED_BY_CALLBACK:
      return kErrorOperationCancelled;
    case CURLE_BAD_FUNCTION_ARGUMENT:
      return kErrorInvalidParameter;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
      return kErrorSecurityChannelError;
    case CURLE_PEER_FAILED_VERIFICATION:
      return CertificateStatus(verify_result);
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      return kErrorInvalidCa;
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return kErrorSecInvalidCert;
    case CURLE_PROXY:
      return kErrorProxyServerUnreachable;
    default:
      return kErrorInternal;
  }
}

}  // namespace kestrel::inet
