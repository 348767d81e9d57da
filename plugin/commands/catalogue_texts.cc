// The catalogue's texts, exactly as the host is to see them: double blanks,
// trailing blanks and spellings are deliberate and must not be "corrected".
#include "commands/catalogue_texts.h"

namespace kestrel::commands {
namespace {

// Entries fill ParameterText by position: name, direction, optional, default, values, filespec,
// description. Here optional is true with an empty default, so a call without the argument reads
// as empty text, and AuthPswd stores that over an earlier password. Adjacent literals are joined
// with nothing between them, so the blank before a closing quote keeps two words apart.
constexpr ParameterText kAuthPswdParameters[] = {
    {u"password", Direction::kIn, true, u"", u"", false,
     u"The password required to access a protected web page.  Use 'HTTP.authUser' to supply the "
     u"name of a user who is authorized to access the protected realm."},
};

// CommandText is filled by position too: name, description, added, deprecated, replacement,
// parameters, errors. The three texts after the description share one type, so swapping two of
// them still compiles and silently changes their meaning. The closing {} is an empty span: the
// command lists no error codes.
constexpr CommandText kAuthPswdSpec{
    u"AuthPswd",
    u"Sets the password to be automatically supplied when trying to access protected sites.",
    u"",
    u"",
    u"",
    kAuthPswdParameters,
    {}};

// The AuthUser body asks for its argument as "userID", so this spelling and the one in
// config_commands.cc have to be kept in step.
constexpr ParameterText kAuthUserParameters[] = {
    {u"userID", Direction::kIn, true, u"", u"", false,
     u"Name of a user authorized to access pages in a protected realm.  Use 'HTTP.authPswd' to "
     u"supply a password."},
};

// The name is the key that FindCommandSpec compares, and the command's row in kCatalogueRows
// repeats it, so a rename has to reach both places.
constexpr CommandText kAuthUserSpec{
    u"AuthUser",
    u"Sets the password to be automatically supplied when trying to access protected sites.",
    u"",
    u"",
    u"",
    kAuthUserParameters,
    {}};

// Defaults are texts even where a number is meant. An omitted size reaches the BufferSize body as
// "8192", goes through the same ParseDecimal call as a typed one and is accepted with result 0.
// The body holds its own 8192 for sizes below 1, so a new default has to be changed there, here
// and in the description.
constexpr ParameterText kBufferSizeParameters[] = {
    {u"size", Direction::kIn, true, u"8192", u"", false,
     u"A string that contains the number of bytes to be used for a transfer buffer.  If you don't "
     u"set the buffer size, the plugin will use a default value of \"8192\" (8K).  Buffer sizes "
     u"are specified in bytes."},
};
// The spec's span holds just a pointer and a length, so the codes need a named array that lives as
// long as the spec itself.
constexpr int32_t kBufferSizeErrors[] = {2};

// The one listed error does not mean that nothing happened: the body stores 8192 first and then
// reports the size as too small.
constexpr CommandText kBufferSizeSpec{u"BufferSize",
                                      u"Allows you to set the size of the internal transfer buffer "
                                      u"used to retreieve data in an HTTP session.",
                                      u"",
                                      u"",
                                      u"",
                                      kBufferSizeParameters,
                                      kBufferSizeErrors};

// An output parameter: the command hands it back, so there is no default and no list of values to
// give.
constexpr ParameterText kGetBufferParameters[] = {
    {u"result", Direction::kOut, false, u"", u"", false,
     u"The contents of the HTTP transfer buffer."},
};

constexpr CommandText kGetBufferSpec{u"GetBuffer",
                                     u"Retrieve the contents of the transfer buffer.",
                                     u"",
                                     u"",
                                     u"",
                                     kGetBufferParameters,
                                     {}};

constexpr ParameterText kGetContentLengthParameters[] = {
    {u"result", Direction::kOut, false, u"", u"", false,
     u"The number of bytes that will be returned by HTTP.read.  Valid values are \"-1\" (length "
     u"unknown) or a positive value that is the length in bytes of the remote resource identified "
     u"by HTTP.resource."},
};
// 24 stands before 13 and 23 here, while the codes in kGetHeadersErrors rise steadily. The order
// is data: sorting this list would reorder the published errors of GetContentLength.
constexpr int32_t kGetContentLengthErrors[] = {3, 6, 7, 24, 13, 23};

constexpr CommandText kGetContentLengthSpec{
    u"GetContentLength",
    u"Find out how much data will be returned before starting the actual download.",
    u"",
    u"",
    u"",
    kGetContentLengthParameters,
    kGetContentLengthErrors};

constexpr ParameterText kGetDefaultBrowserParameters[] = {
    {u"result", Direction::kOut, false, u"", u"", false,
     u"The name and version number of the default browser (e.g. \"Internet Explorer 05.00.2920\") "
     u"or an empty string."},
};

// With no error codes listed, the empty string described for the result is the documented sign
// that there is no browser name, so a caller has to test the text.
constexpr CommandText kGetDefaultBrowserSpec{u"GetDefaultBrowser",
                                             u"Get the name of the current default browser.",
                                             u"",
                                             u"",
                                             u"",
                                             kGetDefaultBrowserParameters,
                                             {}};

constexpr ParameterText kGetDefaultProxyPortParameters[] = {
    {u"result", Direction::kOut, false, u"", u"", false,
     u"The port number of the default proxy server."},
};

constexpr CommandText kGetDefaultProxyPortSpec{u"GetDefaultProxyPort",
                                               u"Get the port number of the default proxy server.",
                                               u"",
                                               u"",
                                               u"",
                                               kGetDefaultProxyPortParameters,
                                               {}};

constexpr ParameterText kGetDefaultProxyServerParameters[] = {
    {u"result", Direction::kOut, false, u"", u"", false,
     u"The name/address of the default proxy server. "},
};

constexpr CommandText kGetDefaultProxyServerSpec{
    u"GetDefaultProxyServer",
    u"Get the name/address of the default proxy server.",
    u"",
    u"",
    u"",
    kGetDefaultProxyServerParameters,
    {}};

// Spelled with a capital, unlike the other result parameters. Lower-casing the first unit on
// publication turns it into "result" as well.
constexpr ParameterText kGetHeadersParameters[] = {
    {u"Result", Direction::kOut, false, u"", u"", false,
     u"A collection of HTTP headers separated by newlines."},
};
// Code 15 appears in this list alone; the others are shared with the commands that also talk to
// the server.
constexpr int32_t kGetHeadersErrors[] = {3, 6, 7, 13, 15, 23, 24};

constexpr CommandText kGetHeadersSpec{u"GetHeaders",
                                      u"Retrieve the raw HTTP headers returned from the server.",
                                      u"",
                                      u"",
                                      u"",
                                      kGetHeadersParameters,
                                      kGetHeadersErrors};

// Parameters are registered in array order, so the status code comes first and the details second.
// Swapping the entries would swap their positions for callers.
constexpr ParameterText kGetLastResponseParameters[] = {
    {u"result", Direction::kOut, false, u"", u"", false,
     u"HTTP status code as defined in section 6.1.1 of RFC 2616."},
    {u"details", Direction::kOut, false, u"", u"", false,
     u"Status details returned by the server."},
};

constexpr CommandText kGetLastResponseSpec{u"GetLastResponse",
                                           u"Retrieve the last response code from the HTTP server.",
                                           u"",
                                           u"",
                                           u"",
                                           kGetLastResponseParameters,
                                           {}};

// The trailing newline is the caller's duty: the Headers body stores the text exactly as given and
// adds nothing. The lookup there uses the published form "headers".
constexpr ParameterText kHeadersParameters[] = {
    {u"Headers", Direction::kIn, false, u"", u"", false,
     u"HTTP headers separated by newlines. The last header must also have a trailing newline."},
};

// Laid out in two columns, to be read row by row: name and description, added and deprecated,
// replacement and parameters, then errors. The order of the fields is the same as in the other
// specs.
constexpr CommandText kHeadersSpec{u"Headers", u"Allows you to specify additional HTTP headers.",
                                   u"",        u"",
                                   u"",        kHeadersParameters,
                                   {}};

// Required, yet the body does not reject a call without it: the missing argument is stored as an
// empty host and the result is 0.
constexpr ParameterText kHostParameters[] = {
    {u"host", Direction::kIn, false, u"", u"", false,
     u"Name (or IP address) of the server that the plugin will connect to."},
};

constexpr CommandText kHostSpec{
    u"Host", u"Identifies the host server that the plugin will connect to.",
    u"",     u"",
    u"",     kHostParameters,
    {}};

// The one parameter in the catalogue with filespec set, the sixth field. The true in third place
// elsewhere is the optional flag, which is easy to confuse with it.
constexpr ParameterText kLocalParameters[] = {
    {u"path", Direction::kIn, false, u"", u"", true, u"Fully qualified path to a local file."},
};

constexpr CommandText kLocalSpec{
    u"Local",
    u"Setting HTTP.local tells the plugin where to put any data that is returned from the server.",
    u"",
    u"",
    u"",
    kLocalParameters,
    {}};

// The values are one comma-separated text. The body does not compare against this list; it trims
// and upper-cases, so "get" is stored as "GET", and code that reads the session has to expect
// capitals.
constexpr ParameterText kMethodParameters[] = {
    {u"method", Direction::kIn, false, u"", u"get,post", false,
     u"Request method for the HTTP request."},
};

constexpr CommandText kMethodSpec{
    u"Method",
    u"Tells the plugin which method to use when submitting your request to the HTTP server.",
    u"",
    u"",
    u"",
    kMethodParameters,
    {}};

// An omitted port arrives as the word DEFAULT. The body compares that word without regard to case
// and records the outcome in a flag beside the number, so changing the word here means changing it
// there.
constexpr ParameterText kPortParameters[] = {
    {u"port", Direction::kIn, true, u"DEFAULT", u"", false,
     u"Any valid port number (1..65535) that is recognized by the host server, or \"DEFAULT\"."},
};

constexpr CommandText kPortSpec{
    u"Port", u"Select the port to be used for communications with the host server. ",
    u"",     u"",
    u"",     kPortParameters,
    {}};

// The Protocol body stores any text, trimmed and upper-cased, with result 0. A wrong protocol is
// documented as code 12, which Start lists and this command does not.
constexpr ParameterText kProtocolParameters[] = {
    {u"protocol", Direction::kIn, false, u"", u"HTTP,HTTPS", false, u""},
};

constexpr CommandText kProtocolSpec{
    u"Protocol", u"Set the protocol for communication with the host server.",
    u"",         u"",
    u"",         kProtocolParameters,
    {}};

// Unlike the port of the Port command, this one is required and has no DEFAULT word; the ProxyPort
// body keeps no flag, just the number.
constexpr ParameterText kProxyPortParameters[] = {
    {u"port", Direction::kIn, false, u"", u"", false,
     u"The port number of the proxy server to use for requests (depends on your proxy server "
     u"configuration)."},
};

constexpr CommandText kProxyPortSpec{
    u"ProxyPort",
    u"Select the port to be used for communications with the proxy server.",
    u"",
    u"",
    u"",
    kProxyPortParameters,
    {}};

// Required, whereas the password of AuthPswd may be left out. Both bodies store the text
// untrimmed, so blanks around a password are kept as part of it.
constexpr ParameterText kProxyPswdParameters[] = {
    {u"password", Direction::kIn, false, u"", u"", false,
     u"The password to authenticate HTTP.proxyUser to the proxy server."},
};

constexpr CommandText kProxyPswdSpec{u"ProxyPswd",
                                     u"Specify a password for access to the proxy server.",
                                     u"",
                                     u"",
                                     u"",
                                     kProxyPswdParameters,
                                     {}};

// The ProxyServer body trims this text before storing it, so blanks around the name or address do
// not matter.
constexpr ParameterText kProxyServerParameters[] = {
    {u"server", Direction::kIn, false, u"", u"", false, u"Name or IP address of the proxy server."},
};

constexpr CommandText kProxyServerSpec{u"ProxyServer",
                                       u"Identify the proxy server that the HTTP plugin will use.",
                                       u"",
                                       u"",
                                       u"",
                                       kProxyServerParameters,
                                       {}};

constexpr ParameterText kProxyUserParameters[] = {
    {u"userID", Direction::kIn, false, u"", u"", false,
     u"Name of a user with permission to access the proxy server (normally requires a password as "
     u"well)."},
};

constexpr CommandText kProxyUserSpec{u"ProxyUser",
                                     u"Specify a user name for access to the proxy server.",
                                     u"",
                                     u"",
                                     u"",
                                     kProxyUserParameters,
                                     {}};

constexpr ParameterText kReadChunkParameters[] = {
    {u"bytesTransferred", Direction::kOut, false, u"", u"", false,
     u"A positive integer value that is the number of bytes retrieved.  This should match the "
     u"'bufferSize' for all calls to Read until the last block of the resource is read."},
};
// Read shares all of these codes except 3 and adds those for the local file and for repeated or
// cancelled reads.
constexpr int32_t kReadChunkErrors[] = {3, 6, 7, 13, 14, 23, 24};

// The two texts after the empty "added" mark the command as deprecated in 3.2 with Read as its
// replacement. The replacement has to be a registered name if FindCommandSpec is to find it.
constexpr CommandText kReadChunkSpec{u"ReadChunk",
                                     u"Retrieve all or part of a remote resource (depends on "
                                     u"HTTP.bufferSize) and append it to the local file.",
                                     u"",
                                     u"3.2",
                                     u"Read",
                                     kReadChunkParameters,
                                     kReadChunkErrors};

// Encoding and separators are left to the caller: the Request body stores the data as given, so a
// stray leading "&" stays in it.
constexpr ParameterText kRequestParameters[] = {
    {u"data", Direction::kIn, false, u"", u"", false,
     u"Field/value pairs in URL encoded format.  Each field/value pair should be separated by a "
     u"\"&\" character.  Do not include leading or trailing \"&\" characters in the request "
     u"buffer."},
};

constexpr CommandText kRequestSpec{
    u"Request", u"Allows you to provide data that should be sent with a POST request.",
    u"",        u"",
    u"",        kRequestParameters,
    {}};

// The two lists belong together by position. With two paths, either one name serves both files or
// two names are given, the first for the first path. The InputFile body stores both texts unsplit,
// so it does not compare the counts.
constexpr ParameterText kInputFileParameters[] = {
    {u"name", Direction::kIn, false, u"", u"", false,
     u"Field name(s) to associate with the supplied file(s). You can use the same name for all "
     u"files (just supply one name) or a unique name for each file, separate each name by newlines "
     u"('\\n')."},
    {u"path", Direction::kIn, false, u"", u"", false,
     u"The local path(s) to the files that are to be posted, separated by newlines ('\\n')."},
};

constexpr CommandText kInputFileSpec{
    u"InputFile",
    u"Allows you to provide files that should be sent with a POST request.",
    u"",
    u"",
    u"",
    kInputFileParameters,
    {}};

// The Resource body stores this unchanged; whether characters get escaped is governed by the
// separate AutoEncodeResource flag.
constexpr ParameterText kResourceParameters[] = {
    {u"resource", Direction::kIn, false, u"", u"", false,
     u"The target of the HTTP request, assumed to be a relative reference from (\"/\") the root of "
     u"the host."},
};

constexpr CommandText kResourceSpec{
    u"Resource",
    u"Identifies the target of the HTTP request on the server identifed by HTTP.host. This could "
    u"be a file you want to retrieve, a CGI script you want to execute, etc.",
    u"",
    u"",
    u"",
    kResourceParameters,
    {}};

// The default "false" makes a call without an argument switch the encoding off. The body compares
// with TRUE regardless of case and takes any other text as off, without an error.
constexpr ParameterText kAutoEncodeResourceParameters[] = {
    {u"flag", Direction::kIn, true, u"false", u"false,true", false,
     u"When set to \"true\", extended/accented characters in the resource name will be converted "
     u"into escape sequences."},
};

// The third field is filled here, giving the version that added the command. One place further on,
// the same text would mark it as deprecated.
constexpr CommandText kAutoEncodeResourceSpec{
    u"AutoEncodeResource",
    u"Canonicalizes the resource, which includes converting unsafe characters in the resource into "
    u"escape sequences.",
    u"3.5 build 331",
    u"",
    u"",
    kAutoEncodeResourceParameters,
    {}};

// The three option names are compared one by one in the SetOption body. A new option needs a
// branch there as well as an entry in this list, or it is answered as unsupported.
constexpr ParameterText kSetOptionParameters[] = {
    {u"option", Direction::kIn, false, u"", u"connectTimeout,sendTimeout,receiveTimeout", false,
     u"The name of the option that is to be set."},
    {u"value", Direction::kIn, false, u"", u"", false,
     u"The value with wihich to set the selected option."},
};
// 25 concerns the option name and 26 its value. The body checks the name first, so a call with
// both wrong reports the unsupported option.
constexpr int32_t kSetOptionErrors[] = {25, 26};

constexpr CommandText kSetOptionSpec{u"SetOption",
                                     u"Sets various option values used in the HTTP communication.",
                                     u"3.8 build 333",
                                     u"",
                                     u"",
                                     kSetOptionParameters,
                                     kSetOptionErrors};

// Optional with an empty default and a single listed value: leaving it out selects the proxy
// settings, and "direct" is the one documented way to bypass them.
constexpr ParameterText kStartParameters[] = {
    {u"connectMode", Direction::kIn, true, u"", u"direct", false,
     u"Allows you to control how the connection is made.  By default, the plugin will attempt to "
     u"use proxy settings defined in Internet Explorer.  Setting the connectMode to \"direct\" "
     u"forces the plugin to ignore all proxy settings and make a direct connection."},
};
// These four codes are listed for Start alone. 12 covers a protocol that was never set as well as
// a wrong one, because the Protocol setter does not check.
constexpr int32_t kStartErrors[] = {4, 5, 12, 21};

constexpr CommandText kStartSpec{u"Start",
                                 u"Makes a connection to the host server using the supplied port, "
                                 u"host, authentication, proxy (etc.) information.",
                                 u"",
                                 u"",
                                 u"",
                                 kStartParameters,
                                 kStartErrors};

// Both spans are empty: the command takes no arguments, hands nothing back and documents no
// failure, so it fits after a failed read too.
constexpr CommandText kStopSpec{
    u"Stop",
    u"Stop should be called after all your Read operations are complete (successful or not).  You "
    u"can also call Stop to cancel a download in progress.",
    u"",
    u"",
    u"",
    {},
    {}};

// The UserAgent body replaces an empty or blank text with a description of the default browser, so
// an empty agent cannot be set through it.
constexpr ParameterText kUserAgentParameters[] = {
    {u"userAgent", Direction::kIn, false, u"", u"", false,
     u"The user agent string (see https://www.rfc-editor.org/rfc/rfc9110#section-10.1.5 for "
     u"details)."},
};

constexpr CommandText kUserAgentSpec{
    u"UserAgent",
    u"Sets the value for the user agent header that is sent with each request.",
    u"",
    u"",
    u"",
    kUserAgentParameters,
    {}};

// One input followed by one output: the event is chosen by the caller, and the result carries the
// notification data.
constexpr ParameterText kSetNotifyParameters[] = {
    {u"event", Direction::kIn, false, u"", u"onProgress", false,
     u"The name of the event you want notification enabled for."},
    {u"result", Direction::kOut, false, u"", u"", false,
     u"Notification data for the specified event (see description of events for more detail)."},
};
constexpr int32_t kSetNotifyErrors[] = {16};

constexpr CommandText kSetNotifySpec{
    u"SetNotify",
    u"Tell Kestrel about an HTTP.read event that you'd like to receive notifications for.",
    u"",
    u"",
    u"",
    kSetNotifyParameters,
    kSetNotifyErrors};

// The event list repeats the one in SetNotify. A new event has to be added to both, or it could be
// switched on but not be documented as one to switch off.
constexpr ParameterText kClearNotifyParameters[] = {
    {u"event", Direction::kIn, false, u"", u"onProgress", false,
     u"The name of the event you want turned off."},
};
constexpr int32_t kClearNotifyErrors[] = {16};

constexpr CommandText kClearNotifySpec{
    u"ClearNotify",
    u"Disable notification for a previously enabled Browser event. ",
    u"",
    u"",
    u"",
    kClearNotifyParameters,
    kClearNotifyErrors};

// 20 and 18 come before 17 on purpose of publication order, so the run must not be sorted. Codes
// 8, 9, 10 and 17 to 20 are listed by this command alone.
constexpr int32_t kReadErrors[] = {6, 7, 8, 9, 10, 13, 14, 20, 18, 17, 19, 23, 24};

// No parameters: where the data goes is decided beforehand by Local, and the body has to take it
// from the session.
constexpr CommandText kReadSpec{u"Read",
                                u"Retrieve a remote resource and append it to the internal buffer "
                                u"or local file (See HTTP.local).  Send notifications on progress.",
                                u"",
                                u"",
                                u"",
                                {},
                                kReadErrors};

}  // namespace

// The position is the link to the executable side: index 2 is BufferSize here and must be
// BufferSize in kCatalogueRows. Insert, move or remove entries in both arrays and adjust
// kCatalogueSize. Too many entries fail to compile, but too few leave null pointers at the end,
// which FindCommandSpec would dereference. The specs have internal linkage, so other files reach
// them through this table.
const CommandText* const kCatalogueTexts[kCatalogueSize] = {
    &kAuthPswdSpec,
    &kAuthUserSpec,
    &kBufferSizeSpec,
    &kGetBufferSpec,
    &kGetContentLengthSpec,
    &kGetDefaultBrowserSpec,
    &kGetDefaultProxyPortSpec,
    &kGetDefaultProxyServerSpec,
    &kGetHeadersSpec,
    &kGetLastResponseSpec,
    &kHeadersSpec,
    &kHostSpec,
    &kLocalSpec,
    &kMethodSpec,
    &kPortSpec,
    &kProtocolSpec,
    &kProxyPortSpec,
    &kProxyPswdSpec,
    &kProxyServerSpec,
    &kProxyUserSpec,
    &kReadChunkSpec,
    &kRequestSpec,
    &kInputFileSpec,
    &kResourceSpec,
    &kAutoEncodeResourceSpec,
    &kSetOptionSpec,
    &kStartSpec,
    &kStopSpec,
    &kUserAgentSpec,
    &kSetNotifySpec,
    &kClearNotifySpec,
    &kReadSpec,
};

namespace {

// Holds one entry for each code used in the lists above. The numbers have gaps, for example 11 and
// 22, so a code is not an index into the array and has to be searched for.
constexpr ErrorText kErrorTexts[] = {
    {2, u"The buffer size specified was too small.  The size was set to the default."},
    {3, u"HTTP.start was not called, or the connection has been closed."},
    {4, u"Could not initialize Win32 internet functions."},
    {5, u"Could not start an HTTP session with host."},
    {6, u"Could not create an HTTP request handle."},
    {7,
     u"The requested resource could not be found, access is denied, or there was a server error."},
    {8, u"The local file already exists and can't be removed."},
    {9, u"The directory portion of the local file does not exist and could not be created."},
    {10, u"The local file could not be created."},
    {12, u"You didn't specify a protocol, or used something other than HTTP or HTTPS."},
    {13, u"A valid userID and password is required to access the required resource."},
    {14, u"An error has occurred and the download must be aborted (call HTTP.stop)."},
    {15, u"The headers could not be retrieved."},
    {16, u"The specified event name is not recognized."},
    {17, u"An HTTP.read has already been started."},
    {18, u"HTTP.read has already been called, and has completed."},
    {19, u"HTTP.read aborted by user request."},
    {20, u"The was an error writing to the local file.  Transfer aborted."},
    {21, u"Already started.  Must call HTTP.stop first."},
    {23, u"In order to POST files, the request data must be URL Encoded."},
    {24, u"Communication with the HTTP server timed out."},
    {25, u"The specified option is not supported."},
    {26, u"The value specified is not properly formatted or outside the acceptable range."},
};

}  // namespace

// Scans the table from the front; with a duplicate code the first entry would win. The view points
// into a string literal, so it stays valid for the whole run and the caller owns nothing.
std::u16string_view ErrorTextOf(int32_t code) {
  for (const ErrorText& e : kErrorTexts) {
    if (e.code == code) return e.text;
  }
  // Code 11, for example, matches no entry and ends here, so a caller can tell an undefined code
  // by the empty view.
  return {};
}

// A linear search over the pointers in catalogue order. It relies on every slot being filled,
// since the entries are not checked for null.
const CommandText* FindCommandSpec(std::u16string_view name) {
  for (const CommandText* texts : kCatalogueTexts) {
    // Compares unit by unit, so "AuthPswd" is found and "authpswd" is not. The pointer refers to
    // constant data and must not be freed.
    if (texts->name == name) return texts;
  }
  // Callers have to test for null before using the result, because an unknown name is an ordinary
  // outcome here.
  return nullptr;
}

}  // namespace kestrel::commands
