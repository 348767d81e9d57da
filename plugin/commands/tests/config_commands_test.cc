// The configuration commands through DispatchSync, with the session record
// inspected after each call. One table holds every case.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "in_process_plugin.h"
#include "test_files.h"

namespace kestrel::commands {
namespace {

using testing::Argument;
using testing::PluginClient;

// The description of the browser registered in the test registry (the PE
// fixture's FileDescription, trimmed, and its version).
constexpr char16_t kBrowser[] = u"Kestrel Fixture Tool 0006.0000.12345.2180";

// Widens the decimal digits one by one. Flags arrive as 0 or 1, and a 32-bit unsigned time-out
// fits into long long without turning negative: a connectTimeout given as "-1" is expected back as
// "4294967295".
std::u16string Number(long long n) {
  std::u16string out;
  for (char c : std::to_string(n)) out.push_back(static_cast<char16_t>(c));
  return out;
}

// Returns an owned copy, so the result stays valid after the session field it came from has
// changed.
std::u16string Text(const WideText& t) {
  return std::u16string(t.View());
}

// A session field as text, by its name.
std::u16string Field(const HttpSession& s, const std::string& name) {
  // The table pairs each name with a reader rather than with a value: the lambdas hold a reference
  // to the session and read nothing until one of them is run. A field that a case wants to check
  // needs an entry here.
  const std::map<std::string, std::function<std::u16string()>> fields = {
      {"host", [&] { return Text(s.host); }},
      {"method", [&] { return Text(s.method); }},
      {"local", [&] { return Text(s.local); }},
      {"resource", [&] { return Text(s.resource); }},
      {"authUser", [&] { return Text(s.authUser); }},
      {"authPswd", [&] { return Text(s.authPswd); }},
      {"proxyServer", [&] { return Text(s.proxyServer); }},
      {"proxyPort", [&] { return Number(s.proxyPort); }},
      {"proxyUser", [&] { return Text(s.proxyUser); }},
      {"proxyPswd", [&] { return Text(s.proxyPswd); }},
      {"headers", [&] { return Text(s.headers); }},
      {"requestData", [&] { return Text(s.requestData); }},
      {"inputFileNames", [&] { return Text(s.inputFileNames); }},
      {"inputFilePaths", [&] { return Text(s.inputFilePaths); }},
      {"bufferSize", [&] { return Number(s.bufferSize); }},
      {"userAgent", [&] { return Text(s.userAgent); }},
      {"port", [&] { return Number(s.port); }},
      {"portIsDefault", [&] { return Number(s.portIsDefault); }},
      {"protocol", [&] { return Text(s.protocol); }},
      {"autoEncodeResource", [&] { return Number(s.autoEncodeResource); }},
      {"connectTimeout", [&] { return Number(s.connectTimeout); }},
      {"sendTimeout", [&] { return Number(s.sendTimeout); }},
      {"receiveTimeout", [&] { return Number(s.receiveTimeout); }},
  };
  const auto it = fields.find(name);
  // A misspelt field name fails the test by itself; without this, an expected empty text would
  // match the empty result and hide the mistake.
  if (it == fields.end()) {
    ADD_FAILURE() << "no field " << name;
    return u"";
  }
  // The chosen reader is handed to the session, so the field is read inside WithFields and not in
  // this function. The copy it makes is what comes back.
  return s.WithFields(it->second);
}

// One command as the client sends it. A default-constructed Call has an empty command, which the
// test loop takes as "nothing to run".
struct Call {
  std::u16string command;
  std::vector<Argument> arguments;
};

// Filled by position in the table below: the preparing call, the call under test, its result code
// and the fields to inspect. A leading {} therefore means that the call runs on an untouched
// session.
struct SetterCase {
  Call before;  // run first when its command is not empty (its result is not checked)
  Call call;
  // Checked separately from the fields, since a failing setter may still store something: a
  // bufferSize of "0" returns 2 and sets 8192, while a refused time-out returns 26 and keeps the
  // earlier value.
  std::int32_t code;
  // Fields not listed are not looked at. Numbers are written as text because Field returns every
  // value in that form.
  std::vector<std::pair<std::string, std::u16string>> fields;  // expected afterwards
};

// An argument list without any argument: optional parameters read their
// defaults, required ones read as empty and missing.
const std::vector<Argument> kNone;

// The entries copy kNone, so it has to stay defined above this table: objects of one source file
// are initialised from top to bottom. Some cases differ in a single detail. Port "DEFAULT" and
// port "65536" both end at 80, and portIsDefault tells them apart. " DEFAULT" with its blank is
// not the keyword; it reads as the number 0 and also falls back to 80 with the flag at 0.
// connectTimeout takes "-1" but refuses "4294967295", and sendTimeout does the reverse.
const SetterCase kCases[] = {
    // Texts stored exactly as given, blanks and case included; absent clears.
    {{}, {u"authPswd", {{u"password", u" Se cret "}}}, 0, {{"authPswd", u" Se cret "}}},
    {{u"authPswd", {{u"password", u"x"}}}, {u"authPswd", kNone}, 0, {{"authPswd", u""}}},
    {{}, {u"authUser", {{u"userID", u" Ann "}}}, 0, {{"authUser", u" Ann "}}},
    {{u"authUser", {{u"userID", u"x"}}}, {u"authUser", kNone}, 0, {{"authUser", u""}}},
    {{}, {u"headers", {{u"headers", u"X-A: 1\nX-B: 2\n"}}}, 0, {{"headers", u"X-A: 1\nX-B: 2\n"}}},
    {{}, {u"HEADERS", {{u"HEADERS", u"X: y"}}}, 0, {{"headers", u"X: y"}}},
    {{}, {u"host", {{u"host", u" example.org "}}}, 0, {{"host", u" example.org "}}},
    {{u"host", {{u"host", u"a"}}}, {u"host", kNone}, 0, {{"host", u""}}},
    {{},
     {u"local", {{u"path", u"/tmp/some where/file.bin"}}},
     0,
     {{"local", u"/tmp/some where/file.bin"}}},
    {{u"local", {{u"path", u"/x"}}}, {u"local", {{u"path", u""}}}, 0, {{"local", u""}}},
    {{}, {u"proxyPswd", {{u"password", u" pw "}}}, 0, {{"proxyPswd", u" pw "}}},
    {{}, {u"proxyUser", {{u"userID", u" pu "}}}, 0, {{"proxyUser", u" pu "}}},
    {{}, {u"request", {{u"data", u"a=1&b=%20"}}}, 0, {{"requestData", u"a=1&b=%20"}}},
    {{}, {u"resource", {{u"resource", u"/dir/a b.txt?q"}}}, 0, {{"resource", u"/dir/a b.txt?q"}}},
    {{},
     {u"resource", {{u"resource", u"caf\u00e9 \u4e16"}}},
     0,
     {{"resource", u"caf\u00e9 \u4e16"}}},
    // Argument names are matched without regard to case and blanks.
    {{}, {u"host", {{u" HOST ", u"h"}}}, 0, {{"host", u"h"}}},

    // InputFile replaces both texts at every call.
    {{},
     {u"inputFile", {{u"name", u"f"}, {u"path", u"/a\n/b"}}},
     0,
     {{"inputFileNames", u"f"}, {"inputFilePaths", u"/a\n/b"}}},
    {{u"inputFile", {{u"name", u"old"}, {u"path", u"/old"}}},
     {u"inputFile", {{u"name", u""}, {u"path", u"/a"}}},
     0,
     {{"inputFileNames", u""}, {"inputFilePaths", u"/a"}}},
    {{u"inputFile", {{u"name", u"old"}, {u"path", u"/old"}}},
     {u"inputFile", {{u"path", u"/p"}}},
     0,
     {{"inputFileNames", u""}, {"inputFilePaths", u"/p"}}},
    {{u"inputFile", {{u"name", u"old"}, {u"path", u"/old"}}},
     {u"inputFile", kNone},
     0,
     {{"inputFileNames", u""}, {"inputFilePaths", u""}}},

    // Method and Protocol: trimmed, upper-cased, any text accepted.
    {{}, {u"method", {{u"method", u" post "}}}, 0, {{"method", u"POST"}}},
    {{}, {u"method", {{u"method", u"put"}}}, 0, {{"method", u"PUT"}}},
    {{}, {u"method", kNone}, 0, {{"method", u""}}},
    {{}, {u"protocol", {{u"protocol", u"https"}}}, 0, {{"protocol", u"HTTPS"}}},
    {{}, {u"protocol", {{u"protocol", u" ftp\t"}}}, 0, {{"protocol", u"FTP"}}},
    {{}, {u"protocol", {{u"protocol", u"h\u00e9"}}}, 0, {{"protocol", u"H\u00e9"}}},

    // ProxyServer: trimmed only.
    {{}, {u"proxyServer", {{u"server", u"  Proxy.Local  "}}}, 0, {{"proxyServer", u"Proxy.Local"}}},
    {{u"proxyServer", {{u"server", u"p"}}}, {u"proxyServer", kNone}, 0, {{"proxyServer", u""}}},

    // BufferSize: the number read, 8192 and code 2 below 1; absent reads "8192".
    {{}, {u"bufferSize", {{u"size", u"16384"}}}, 0, {{"bufferSize", u"16384"}}},
    {{}, {u"bufferSize", {{u"size", u"16384 bytes"}}}, 0, {{"bufferSize", u"16384"}}},
    {{}, {u"bufferSize", {{u"size", u" 1"}}}, 0, {{"bufferSize", u"1"}}},
    {{u"bufferSize", {{u"size", u"100"}}},
     {u"bufferSize", {{u"size", u"0"}}},
     2,
     {{"bufferSize", u"8192"}}},
    {{u"bufferSize", {{u"size", u"100"}}},
     {u"bufferSize", {{u"size", u"-5"}}},
     2,
     {{"bufferSize", u"8192"}}},
    {{u"bufferSize", {{u"size", u"100"}}},
     {u"bufferSize", {{u"size", u"abc"}}},
     2,
     {{"bufferSize", u"8192"}}},
    {{u"bufferSize", {{u"size", u"100"}}},
     {u"bufferSize", {{u"size", u""}}},
     2,
     {{"bufferSize", u"8192"}}},
    {{u"bufferSize", {{u"size", u"100"}}}, {u"bufferSize", kNone}, 0, {{"bufferSize", u"8192"}}},
    // Beyond the 32-bit range the number saturates.
    {{}, {u"bufferSize", {{u"size", u"99999999999"}}}, 0, {{"bufferSize", u"2147483647"}}},
    {{}, {u"bufferSize", {{u"size", u"-99999999999"}}}, 2, {{"bufferSize", u"8192"}}},

    // Port: "DEFAULT" (any case, also the absent parameter) follows the protocol.
    {{u"port", {{u"port", u"8080"}}},
     {u"port", kNone},
     0,
     {{"port", u"80"}, {"portIsDefault", u"1"}}},
    {{}, {u"port", {{u"port", u"DEFAULT"}}}, 0, {{"port", u"80"}, {"portIsDefault", u"1"}}},
    {{}, {u"port", {{u"port", u"default"}}}, 0, {{"port", u"80"}, {"portIsDefault", u"1"}}},
    {{}, {u"port", {{u"port", u"443"}}}, 0, {{"port", u"443"}, {"portIsDefault", u"0"}}},
    {{}, {u"port", {{u"port", u"8080"}}}, 0, {{"port", u"8080"}, {"portIsDefault", u"0"}}},
    {{}, {u"port", {{u"port", u"1"}}}, 0, {{"port", u"1"}, {"portIsDefault", u"0"}}},
    {{}, {u"port", {{u"port", u"65535"}}}, 0, {{"port", u"65535"}, {"portIsDefault", u"0"}}},
    {{}, {u"port", {{u"port", u"0"}}}, 0, {{"port", u"80"}, {"portIsDefault", u"0"}}},
    {{}, {u"port", {{u"port", u"-1"}}}, 0, {{"port", u"80"}, {"portIsDefault", u"0"}}},
    {{}, {u"port", {{u"port", u"65536"}}}, 0, {{"port", u"80"}, {"portIsDefault", u"0"}}},
    {{}, {u"port", {{u"port", u"70000"}}}, 0, {{"port", u"80"}, {"portIsDefault", u"0"}}},
    {{}, {u"port", {{u"port", u"abc"}}}, 0, {{"port", u"80"}, {"portIsDefault", u"0"}}},
    {{}, {u"port", {{u"port", u""}}}, 0, {{"port", u"80"}, {"portIsDefault", u"0"}}},
    {{}, {u"port", {{u"port", u" DEFAULT"}}}, 0, {{"port", u"80"}, {"portIsDefault", u"0"}}},
    {{}, {u"port", {{u"port", u"4294967376"}}}, 0, {{"port", u"80"}, {"portIsDefault", u"0"}}},

    // ProxyPort: the number read, 80 outside 1..65535; no "DEFAULT".
    {{}, {u"proxyPort", {{u"port", u"3128"}}}, 0, {{"proxyPort", u"3128"}}},
    {{}, {u"proxyPort", {{u"port", u"70000"}}}, 0, {{"proxyPort", u"80"}}},
    {{}, {u"proxyPort", {{u"port", u"0"}}}, 0, {{"proxyPort", u"80"}}},
    {{}, {u"proxyPort", {{u"port", u"DEFAULT"}}}, 0, {{"proxyPort", u"80"}}},
    {{u"proxyPort", {{u"port", u"3128"}}}, {u"proxyPort", kNone}, 0, {{"proxyPort", u"80"}}},

    // AutoEncodeResource: 1 only for "TRUE" in any case; absent reads "false".
    {{}, {u"autoEncodeResource", {{u"flag", u"TRUE"}}}, 0, {{"autoEncodeResource", u"1"}}},
    {{}, {u"autoEncodeResource", {{u"flag", u"true"}}}, 0, {{"autoEncodeResource", u"1"}}},
    {{}, {u"autoEncodeResource", {{u"flag", u"True"}}}, 0, {{"autoEncodeResource", u"1"}}},
    {{u"autoEncodeResource", {{u"flag", u"true"}}},
     {u"autoEncodeResource", kNone},
     0,
     {{"autoEncodeResource", u"0"}}},
    {{u"autoEncodeResource", {{u"flag", u"true"}}},
     {u"autoEncodeResource", {{u"flag", u"false"}}},
     0,
     {{"autoEncodeResource", u"0"}}},
    {{}, {u"autoEncodeResource", {{u"flag", u"1"}}}, 0, {{"autoEncodeResource", u"0"}}},
    {{}, {u"autoEncodeResource", {{u"flag", u"yes"}}}, 0, {{"autoEncodeResource", u"0"}}},
    {{}, {u"autoEncodeResource", {{u"flag", u" true"}}}, 0, {{"autoEncodeResource", u"0"}}},
    {{}, {u"autoEncodeResource", {{u"flag", u""}}}, 0, {{"autoEncodeResource", u"0"}}},

    // SetOption: the three time-outs, 25 for other names, 26 for bad values
    // (which leave the time-out unchanged).
    {{},
     {u"setOption", {{u"option", u"connectTimeout"}, {u"value", u"-1"}}},
     0,
     {{"connectTimeout", u"4294967295"}}},
    {{},
     {u"setOption", {{u"option", u"connectTimeout"}, {u"value", u"0"}}},
     26,
     {{"connectTimeout", u"60000"}}},
    {{},
     {u"setOption", {{u"option", u"connectTimeout"}, {u"value", u"-2"}}},
     26,
     {{"connectTimeout", u"60000"}}},
    {{},
     {u"setOption", {{u"option", u"connectTimeout"}, {u"value", u"4294967294"}}},
     0,
     {{"connectTimeout", u"4294967294"}}},
    {{},
     {u"setOption", {{u"option", u"connectTimeout"}, {u"value", u"4294967295"}}},
     26,
     {{"connectTimeout", u"60000"}}},
    {{},
     {u"setOption", {{u"option", u"CONNECTTIMEOUT"}, {u"value", u"100"}}},
     0,
     {{"connectTimeout", u"100"}}},
    {{}, {u"setOption", {{u"option", u"connectTimeout"}}}, 26, {{"connectTimeout", u"60000"}}},
    {{},
     {u"setOption", {{u"option", u"sendTimeout"}, {u"value", u"-1"}}},
     26,
     {{"sendTimeout", u"30000"}}},
    {{},
     {u"setOption", {{u"option", u"sendTimeout"}, {u"value", u"4294967295"}}},
     0,
     {{"sendTimeout", u"4294967295"}}},
    {{},
     {u"setOption", {{u"option", u"sendTimeout"}, {u"value", u"4294967296"}}},
     26,
     {{"sendTimeout", u"30000"}}},
    {{}, {u"setOption", {{u"option", u"sendTimeout"}}}, 26, {{"sendTimeout", u"30000"}}},
    {{},
     {u"setOption", {{u"option", u"sendTimeout"}, {u"value", u""}}},
     26,
     {{"sendTimeout", u"30000"}}},
    {{},
     {u"setOption", {{u"option", u"sendTimeout"}, {u"value", u"1"}}},
     0,
     {{"sendTimeout", u"1"}}},
    {{},
     {u"setOption", {{u"option", u"receiveTimeout"}, {u"value", u" 5000 "}}},
     0,
     {{"receiveTimeout", u"5000"}}},
    {{},
     {u"setOption", {{u"option", u"receiveTimeout"}, {u"value", u"5000ms"}}},
     0,
     {{"receiveTimeout", u"5000"}}},
    {{},
     {u"setOption", {{u"option", u"receiveTimeout"}, {u"value", u"abc"}}},
     26,
     {{"receiveTimeout", u"30000"}}},
    {{u"setOption", {{u"option", u"receiveTimeout"}, {u"value", u"7000"}}},
     {u"setOption", {{u"option", u"receiveTimeout"}, {u"value", u"0"}}},
     26,
     {{"receiveTimeout", u"7000"}}},
    // Values beyond 64 bits saturate and stay out of range.
    {{},
     {u"setOption", {{u"option", u"receiveTimeout"}, {u"value", u"99999999999999999999999"}}},
     26,
     {{"receiveTimeout", u"30000"}}},
    {{},
     {u"setOption", {{u"option", u"connectTimeout"}, {u"value", u"-99999999999999999999999"}}},
     26,
     {{"connectTimeout", u"60000"}}},
    {{},
     {u"setOption", {{u"option", u"receiveTimeout"}, {u"value", u"18446744073709551616"}}},
     26,
     {{"receiveTimeout", u"30000"}}},
    {{},
     {u"setOption", {{u"option", u"timeout"}, {u"value", u"100"}}},
     25,
     {{"connectTimeout", u"60000"}, {"sendTimeout", u"30000"}, {"receiveTimeout", u"30000"}}},
    {{},
     {u"setOption", {{u"option", u" connectTimeout"}, {u"value", u"100"}}},
     25,
     {{"connectTimeout", u"60000"}}},
    {{}, {u"setOption", {{u"value", u"100"}}}, 25, {{"connectTimeout", u"60000"}}},
    {{}, {u"setOption", kNone}, 25, {{"connectTimeout", u"60000"}}},

    // UserAgent: trimmed; empty falls back to the default browser description.
    {{},
     {u"userAgent", {{u"userAgent", u"  Agent/1.0 (x)  "}}},
     0,
     {{"userAgent", u"Agent/1.0 (x)"}}},
    {{u"userAgent", {{u"userAgent", u"A"}}},
     {u"userAgent", {{u"userAgent", u""}}},
     0,
     {{"userAgent", kBrowser}}},
    {{u"userAgent", {{u"userAgent", u"A"}}},
     {u"userAgent", {{u"userAgent", u" \t "}}},
     0,
     {{"userAgent", kBrowser}}},
    {{u"userAgent", {{u"userAgent", u"A"}}}, {u"userAgent", kNone}, 0, {{"userAgent", kBrowser}}},
};

// The folder and the registry scope are shared by the whole suite through static members, while
// the client is a plain member and so is built anew for each test. Tests use different aliases for
// their sessions.
class ConfigCommandsTest : public ::testing::Test {
 protected:
  // Each step needs the one before it: the browser file is copied first because its path goes into
  // the registry text, and the scope is given the path of the written registry file.
  static void SetUpTestSuite() {
    folder_ = new testing::TempFolder();
    // The folder name contains a blank on purpose for the lookup: the program cannot be found by
    // cutting the command line at its first blank. The version in the expected text has parts of
    // at least four digits, so 6 appears as 0006 while 12345 keeps all five.
    const std::string browser =
        folder_->Copy(testing::PeFixture("tiny_version.exe"), "Browser Dir/browser.exe");
    // Two default values lead to the browser: the one of .htm names the file type, and the open
    // command of that type holds the command line. After unescaping, that line is the quoted path
    // followed by -osint -url "%1". The lookup removes the quotes and then shortens the text from
    // the end, past the options, until an existing file is left.
    const std::string registry = folder_->Write(
        "registry.reg", testing::RegistryFile("[HKEY_CLASSES_ROOT\\.htm]\r\n"
                                              "@=\"KestrelHTML\"\r\n\r\n"
                                              "[HKEY_CLASSES_ROOT\\KestrelHTML\\shell\\open\\"
                                              "command]\r\n"
                                              "@=\"\\\"" +
                                              browser + "\\\" -osint -url \\\"%1\\\"\"\r\n"));
    scope_ = new testing::RegistryScope(registry);
  }
  static void TearDownTestSuite() {
    // Released in the reverse order of creation, as the registry file given to the scope lies
    // inside the folder.
    delete scope_;
    delete folder_;
  }

  // Pointers are used because the objects must not be built before SetUpTestSuite runs; until then
  // both are null.
  static testing::TempFolder* folder_;
  static testing::RegistryScope* scope_;
  PluginClient client_{testing::InProcessExports()};
};

testing::TempFolder* ConfigCommandsTest::folder_ = nullptr;
testing::RegistryScope* ConfigCommandsTest::scope_ = nullptr;

// Builds the label that a failing case is reported under, such as "port port=443". A Call without
// a command and arguments gives an empty text, so a case without preparation is labelled " | port
// port=443".
std::string Describe(const Call& call) {
  std::string out(call.command.begin(), call.command.end());
  for (const auto& [name, value] : call.arguments) {
    // The iterator copy narrows each unit to a char, which keeps command and argument names
    // readable as long as they are ASCII, as those in the table are.
    out += " " + std::string(name.begin(), name.end()) + "=";
    // Values do contain other characters, so they are mapped one unit at a time: the resource with
    // an accented letter and an ideograph is shown as "caf? ?".
    for (char16_t u : value) out += u < 0x80 ? static_cast<char>(u) : '?';
  }
  return out;
}

// Runs the whole table in one test. Wrong codes and fields are reported with EXPECT, so later
// cases still run; a failed load or a missing session ends the loop, since nothing after it could
// be checked.
TEST_F(ConfigCommandsTest, EverySetterCase) {
  for (const SetterCase& c : kCases) {
    SCOPED_TRACE(Describe(c.before) + " | " + Describe(c.call));
    // A fresh session for every case (loading an alias again replaces it).
    ASSERT_EQ(client_.Load(u"cfg"), 0);
    // Puts a value in place that differs from the expected one, or that has to survive. With
    // proxyPort at 3128, an absent parameter must bring back 80; with receiveTimeout at 7000, a
    // refused "0" must leave 7000.
    if (!c.before.command.empty()) client_.CallSync(u"cfg", c.before.command, c.before.arguments);
    // Declared inside the loop so that no output of an earlier case is carried over. The setters
    // report through their return code alone, hence the reply has to be empty.
    testing::Reply reply;
    EXPECT_EQ(client_.CallSync(u"cfg", c.call.command, c.call.arguments, &reply), c.code);
    EXPECT_TRUE(reply.empty());
    // Fetched again in each round, because the load above replaced the session of the round
    // before. The shared pointer keeps the record alive while its fields are compared.
    const std::shared_ptr<HttpSession> session = testing::SessionOf(u"cfg");
    ASSERT_NE(session, nullptr);
    for (const auto& [field, value] : c.fields) {
      EXPECT_EQ(Field(*session, field), value) << field;
    }
  }
  // One unload is enough for all the rounds, as they share a single alias.
  EXPECT_EQ(client_.Unload(u"cfg"), 0);
}

// The default user agent follows the merged view of the classes: an export
// of only the user's or only the machine's classes names the browser too.
TEST_F(ConfigCommandsTest, DefaultUserAgentFromAUserOrMachineClassesExport) {
  // Names the copy made in SetUpTestSuite, so the relative path here and the one there have to
  // change together.
  const std::string browser = folder_->path() + "/Browser Dir/browser.exe";
  // The same form of command line as in the suite's registry file, complete with quotes and
  // options, so that just the place of the keys differs between the tests.
  const std::string command = "@=\"\\\"" + browser + "\\\" -osint -url \\\"%1\\\"\"\r\n";
  const char* suite_file = std::getenv("KESTREL_REGISTRY_FILE");
  // Copied before setenv is called, because the pointer returned by getenv may no longer be valid
  // once the environment has been changed.
  const std::string previous = suite_file != nullptr ? suite_file : "";
  for (const std::string classes :
       {"HKEY_CURRENT_USER\\Software\\Classes", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes"}) {
    SCOPED_TRACE(classes);
    // Both rounds use the same file name but different contents: each export holds the keys of a
    // single branch and nothing under HKEY_CLASSES_ROOT, so the lookup there succeeds only if that
    // branch is merged into it.
    const std::string file = folder_->Write(
        "classes.reg",
        testing::RegistryFile("[" + classes + "\\.htm]\r\n@=\"KestrelHTML\"\r\n\r\n[" + classes +
                              "\\KestrelHTML\\shell\\open\\command]\r\n" + command));
    // Has to come before the load. The user agent is inspected without any setter having run, so
    // it must have been determined from this file while the session was created.
    setenv("KESTREL_REGISTRY_FILE", file.c_str(), 1);
    ASSERT_EQ(client_.Load(u"agent"), 0);
    const std::shared_ptr<HttpSession> session = testing::SessionOf(u"agent");
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(Field(*session, "userAgent"), kBrowser);
    EXPECT_EQ(client_.Unload(u"agent"), 0);
  }
  // Puts the suite's registry file back for the tests that run after this one in the same process.
  setenv("KESTREL_REGISTRY_FILE", previous.c_str(), 1);
}

// Many cases of the setter table rest on these values: a refused time-out on a new session is
// recognised by finding 60000 or 30000 unchanged. A changed default therefore has to be updated in
// both places.
TEST_F(ConfigCommandsTest, AFreshSessionHasTheDocumentedDefaults) {
  ASSERT_EQ(client_.Load(u"fresh"), 0);
  const std::shared_ptr<HttpSession> session = testing::SessionOf(u"fresh");
  ASSERT_NE(session, nullptr);
  const std::pair<std::string, std::u16string> defaults[] = {
      {"host", u""},
      {"method", u"GET"},
      {"local", u""},
      {"resource", u""},
      {"authUser", u""},
      {"authPswd", u""},
      {"proxyServer", u""},
      {"proxyPort", u"80"},
      {"proxyUser", u""},
      {"proxyPswd", u""},
      {"headers", u""},
      {"requestData", u""},
      {"inputFileNames", u""},
      {"inputFilePaths", u""},
      {"bufferSize", u"8192"},
      {"userAgent", kBrowser},
      {"port", u"80"},
      {"portIsDefault", u"1"},
      {"protocol", u"HTTP"},
      {"autoEncodeResource", u"0"},
      {"connectTimeout", u"60000"},
      {"sendTimeout", u"30000"},
      {"receiveTimeout", u"30000"},
  };
  // Goes through Field as the setter cases do, so a default is compared in the same text form as a
  // stored value.
  for (const auto& [field, value] : defaults) EXPECT_EQ(Field(*session, field), value) << field;
  // From here on the members are read directly, as Field has no entries for them. They describe a
  // running transfer rather than the configuration, and loading alone must not have filled a
  // buffer or opened a handle.
  EXPECT_TRUE(session->transferBuffer.IsEmpty());
  EXPECT_TRUE(session->rawHeaders.IsEmpty());
  EXPECT_TRUE(session->progressTarget.IsEmpty());
  EXPECT_EQ(session->internetHandle, nullptr);
  EXPECT_EQ(session->connectHandle, nullptr);
  EXPECT_EQ(session->chunkRequestHandle, nullptr);
  EXPECT_EQ(session->localFileHandle, nullptr);
  EXPECT_EQ(session->requestFlags, 0u);
  EXPECT_EQ(session->lastStatusCode, 0);
  EXPECT_TRUE(session->lastStatusText.IsEmpty());
  EXPECT_EQ(session->lastSendError, 0u);
  EXPECT_FALSE(session->readInProgress);
  EXPECT_FALSE(session->readCompleted);
  EXPECT_FALSE(session->abortRequested);
  EXPECT_EQ(client_.Unload(u"fresh"), 0);
}

// The same thread takes the lock twice. With a plain std::mutex the second guard would be
// undefined behaviour, typically a hang, so a change of the mutex type shows up here or fails to
// compile.
TEST_F(ConfigCommandsTest, TheSessionLockIsReEntrant) {
  ASSERT_EQ(client_.Load(u"lock"), 0);
  // Declared ahead of the guards so that it is destroyed after them: the mutex is part of the
  // session, and this pointer keeps it in existence until both guards have released it.
  const std::shared_ptr<HttpSession> session = testing::SessionOf(u"lock");
  ASSERT_NE(session, nullptr);
  std::lock_guard<std::recursive_mutex> outer(session->sessionLock);
  std::lock_guard<std::recursive_mutex> inner(session->sessionLock);
  session->readInProgress = true;
  session->abortRequested = true;
  EXPECT_TRUE(session->readInProgress && session->abortRequested);
  // The unload runs while this thread still holds both guards, so it has to succeed without
  // waiting for them to be released.
  EXPECT_EQ(client_.Unload(u"lock"), 0);
}

// Configuration lasts for the life of the session: every setter's value
// stays until the same command runs again.
TEST_F(ConfigCommandsTest, SettersLeaveOtherFieldsAlone) {
  // Two successful setters are followed by two failing ones in the same session. The values stored
  // first must outlast both the later commands and their errors.
  ASSERT_EQ(client_.Load(u"keep"), 0);
  ASSERT_EQ(client_.CallSync(u"keep", u"host", {{u"host", u"h"}}), 0);
  ASSERT_EQ(client_.CallSync(u"keep", u"port", {{u"port", u"81"}}), 0);
  // A size of "0" is below the minimum of 1, so code 2 is the expected outcome; the call stores
  // 8192 as the buffer size and may change nothing else that is checked below.
  ASSERT_EQ(client_.CallSync(u"keep", u"bufferSize", {{u"size", u"0"}}), 2);
  // The option name is not one of the three time-outs, which gives 25 even though no value is
  // passed at all.
  ASSERT_EQ(client_.CallSync(u"keep", u"setOption", {{u"option", u"x"}}), 25);
  const std::shared_ptr<HttpSession> session = testing::SessionOf(u"keep");
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(Field(*session, "host"), u"h");
  // 81 was chosen over 80 in the call above because a port that had been reset to its default
  // would otherwise go unnoticed.
  EXPECT_EQ(Field(*session, "port"), u"81");
  // No command in this test sets the method, so it still has to hold the value of a fresh session.
  EXPECT_EQ(Field(*session, "method"), u"GET");
  EXPECT_EQ(client_.Unload(u"keep"), 0);
}

}  // namespace
}  // namespace kestrel::commands
