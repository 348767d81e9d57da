// Names and messages of the layer's status codes.
#include "platform/http/inet_status.h"

namespace kestrel::inet {
namespace {

// Maps status codes to a symbolic name and a message for people. One constant table holds both
// texts, and StatusName and StatusMessage look a code up through Find, each with a fallback of its
// own for codes that the table lacks. Nothing is allocated or changed at run time, so the lookups
// can run on several threads at once.
struct StatusText {
  Status status;
  std::string_view name;
  std::string_view message;
};

// Each row must keep the order status, name, message: the last two have the same type, so swapping
// them would still compile. A code without a row still works but shows up as "UNKNOWN", so a new
// status needs a row here to be readable.
constexpr StatusText kTexts[] = {
    {kOk, "ERROR_SUCCESS", "The operation succeeded."},
    {kErrorFileNotFound, "ERROR_FILE_NOT_FOUND",
     "A file of the request body could not be opened; check that it exists and is readable."},
    {kErrorNotEnoughMemory, "ERROR_NOT_ENOUGH_MEMORY", "Memory ran out."},
    {kErrorReadFault, "ERROR_READ_FAULT",
     "A file of the request body could not be read to its announced length."},
    {kErrorInvalidParameter, "ERROR_INVALID_PARAMETER",
     "An argument is not valid (verb, proxy text or option value)."},
    {kErrorInsufficientBuffer, "ERROR_INSUFFICIENT_BUFFER", "The buffer is too small."},
    {kErrorTimeout, "ERROR_INTERNET_TIMEOUT",
     "The server did not answer in time; raise the time-out or check the server."},
    {kErrorInternal, "ERROR_INTERNET_INTERNAL_ERROR", "The HTTP library failed unexpectedly."},
    {kErrorInvalidUrl, "ERROR_INTERNET_INVALID_URL",
     "The host, object name or redirect location is not a usable URL."},
    {kErrorUnrecognizedScheme, "ERROR_INTERNET_UNRECOGNIZED_SCHEME",
     "Only http and https are supported."},
    {kErrorNameNotResolved, "ERROR_INTERNET_NAME_NOT_RESOLVED",
     "The server or proxy name could not be resolved; check the name and DNS."},
    {kErrorInvalidOption, "ERROR_INTERNET_INVALID_OPTION",
     "The option is unknown or does not take this kind of value."},
    {kErrorOperationCancelled, "ERROR_INTERNET_OPERATION_CANCELLED", "The request was cancelled."},
    {kErrorIncorrectHandleState, "ERROR_INTERNET_INCORRECT_HANDLE_STATE",
     "The request is not in a state for this operation (send it first)."},
    {kErrorCannotConnect, "ERROR_INTERNET_CANNOT_CONNECT",
     "The connection to the server or proxy failed; check host, port and firewall."},
    {kErrorConnectionAborted, "ERROR_INTERNET_CONNECTION_ABORTED",
     "The connection was closed before the response was complete."},
    {kErrorConnectionReset, "ERROR_INTERNET_CONNECTION_RESET",
     "The connection was reset while the request was sent."},
    {kErrorSecCertDateInvalid, "ERROR_INTERNET_SEC_CERT_DATE_INVALID",
     "The server certificate has expired or is not yet valid."},
    {kErrorSecCertCnInvalid, "ERROR_INTERNET_SEC_CERT_CN_INVALID",
     "The server certificate does not name the host that was asked for."},
    {kErrorHttpToHttpsOnRedir, "ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR",
     "A redirect leads from http to https, which the request's flags do not allow."},
    {kErrorHttpsToHttpOnRedir, "ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR",
     "A redirect leads from https to http, which the request's flags do not allow."},
    {kErrorInvalidCa, "ERROR_INTERNET_INVALID_CA",
     "The server certificate's issuer is not trusted; add its authority to "
     "KESTREL_HTTP_CA_FILE if it should be."},
    {kErrorHttpHeaderNotFound, "ERROR_HTTP_HEADER_NOT_FOUND", "The response has no such header."},
    {kErrorHttpInvalidServerResponse, "ERROR_HTTP_INVALID_SERVER_RESPONSE",
     "The server's reply was empty or not valid HTTP."},
    {kErrorHttpInvalidHeader, "ERROR_HTTP_INVALID_HEADER",
     "A request header line is not of the form \"Name: value\"."},
    {kErrorHttpRedirectFailed, "ERROR_HTTP_REDIRECT_FAILED",
     "A redirect could not be followed: too many in a row, or to a location that is not an "
     "http or https URL."},
    {kErrorSecurityChannelError, "ERROR_INTERNET_SECURITY_CHANNEL_ERROR",
     "The TLS handshake failed."},
    {kErrorProxyServerUnreachable, "ERROR_INTERNET_PROXY_SERVER_UNREACHABLE",
     "The proxy did not complete its protocol."},
    {kErrorSecInvalidCert, "ERROR_INTERNET_SEC_INVALID_CERT",
     "The server certificate was rejected."},
};

// Scans from the top, so the order of rows does not affect the result as long as each status
// appears once; of two rows with the same status, the first would win. The pointer leads into the
// constant table and stays valid for the whole run.
const StatusText* Find(Status status) {
  for (const StatusText& text : kTexts) {
    if (text.status == status) return &text;
  }
  // Null means that the code has no row; both callers test for it before they read a text.
  return nullptr;
}

}  // namespace

// The view refers to a string literal, in the fallback case too, so callers may keep it without
// copying. For example, kErrorTimeout gives "ERROR_INTERNET_TIMEOUT".
std::string_view StatusName(Status status) {
  const StatusText* text = Find(status);
  return text ? text->name : "UNKNOWN";
}

// Never returns an empty view, so the result can go straight into a log line or an error dialog.
std::string_view StatusMessage(Status status) {
  const StatusText* text = Find(status);
  return text ? text->message : "Unknown status.";
}

}  // namespace kestrel::inet
