// Status codes of the internet layer.
//
// Every operation answers a Status: 0 for success, otherwise an error number
// taken from the Windows internet API's numbering (12000 and up) or from the
// system error numbering (below 1000), so that callers written against those
// numbers keep their meaning. Only the numbers below are ever produced.
#ifndef KESTREL_PLATFORM_HTTP_INET_STATUS_H_
#define KESTREL_PLATFORM_HTTP_INET_STATUS_H_

#include <cstdint>
#include <string_view>

namespace kestrel::inet {

using Status = std::uint32_t;

inline constexpr Status kOk = 0;

// System numbers.
inline constexpr Status kErrorFileNotFound = 2;     // a body file could not be opened
inline constexpr Status kErrorNotEnoughMemory = 8;  // an allocation failed
inline constexpr Status kErrorReadFault = 30;       // a body file ended early or failed to read
inline constexpr Status kErrorInvalidParameter =
    87;  // bad argument (verb, header text, option value)
inline constexpr Status kErrorInsufficientBuffer = 122;  // kept for callers that size buffers

// Internet numbers.
inline constexpr Status kErrorTimeout = 12002;             // connect, send or receive time-out
inline constexpr Status kErrorInternal = 12004;            // libcurl failed in an unexpected way
inline constexpr Status kErrorInvalidUrl = 12005;          // host, object name or redirect unusable
inline constexpr Status kErrorUnrecognizedScheme = 12006;  // scheme other than http or https
inline constexpr Status kErrorNameNotResolved = 12007;     // host or proxy name not found
inline constexpr Status kErrorInvalidOption = 12009;       // option unknown or of the wrong type
inline constexpr Status kErrorOperationCancelled = 12017;  // CancelRequest or a closing handle
inline constexpr Status kErrorIncorrectHandleState = 12019;  // e.g. reading a request never sent
inline constexpr Status kErrorCannotConnect = 12029;       // TCP connection refused or unreachable
inline constexpr Status kErrorConnectionAborted = 12030;   // connection lost mid-transfer
inline constexpr Status kErrorConnectionReset = 12031;     // connection reset while sending
inline constexpr Status kErrorSecCertDateInvalid = 12037;  // certificate expired or not yet valid
inline constexpr Status kErrorSecCertCnInvalid = 12038;    // certificate does not name the host
inline constexpr Status kErrorHttpToHttpsOnRedir =
    12039;  // redirect to https not allowed by the flags
inline constexpr Status kErrorHttpsToHttpOnRedir =
    12040;                                        // redirect to http not allowed by the flags
inline constexpr Status kErrorInvalidCa = 12045;  // certificate issuer not trusted
inline constexpr Status kErrorHttpHeaderNotFound = 12150;         // queried header absent
inline constexpr Status kErrorHttpInvalidServerResponse = 12152;  // empty or malformed reply
inline constexpr Status kErrorHttpInvalidHeader = 12153;  // a request header line is malformed
inline constexpr Status kErrorHttpRedirectFailed =
    12156;  // redirect past the limit or to an unusable URL
inline constexpr Status kErrorSecurityChannelError = 12157;    // TLS handshake failed
inline constexpr Status kErrorProxyServerUnreachable = 12165;  // proxy protocol failure
inline constexpr Status kErrorSecInvalidCert = 12169;          // certificate rejected otherwise

// The symbolic name of a status ("ERROR_INTERNET_TIMEOUT"), or "UNKNOWN".
std::string_view StatusName(Status status);

// One sentence that says what failed, for messages and logs of callers.
std::string_view StatusMessage(Status status);

}  // namespace kestrel::inet

#endif  // KESTREL_PLATFORM_HTTP_INET_STATUS_H_
