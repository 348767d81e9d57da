// The three system queries through DispatchSync, over registry files and PE
// fixtures that the tests write or copy. The operations behind them are
// tested in plugin/system/tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "in_process_plugin.h"
#include "test_files.h"

namespace kestrel::commands {
namespace {

using testing::PluginClient;
using testing::RegistryFile;
using testing::RegistryScope;
using testing::TempFolder;

constexpr char16_t kFixtureBrowser[] = u"Kestrel Fixture Tool 0006.0000.12345.2180";

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t u : text) out.push_back(u < 0x80 ? static_cast<char>(u) : '?');
  return out;
}

// .reg text value escaping.
std::string RegText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return "\"" + out + "\"";
}

class QueryCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(client_.Load(u"q"), 0); }
  void TearDown() override { client_.Unload(u"q"); }

  // The `result` output of a query; its result code must be 0.
  std::u16string Query(const std::u16string& command) {
    testing::Reply reply;
    EXPECT_EQ(client_.CallSync(u"q", command, {{u"result", u"answer"}}, &reply), 0);
    const auto answer = PluginClient::Find(reply, u"answer");
    EXPECT_TRUE(answer.has_value()) << "no result reported";
    return answer.value_or(u"<none>");
  }

  std::string WriteRegistry(const std::string& body) {
    return folder_.Write("registry-" + std::to_string(++files_) + ".reg", RegistryFile(body));
  }

  TempFolder folder_;
  PluginClient client_{testing::InProcessExports()};
  int files_ = 0;
};

struct ProxyCase {
  const char* label;
  std::string values;  // lines of the Internet Settings key
  std::u16string server;
  std::u16string port;
};

TEST_F(QueryCommandsTest, DefaultProxyServerAndPort) {
  const ProxyCase cases[] = {
      {"no values", "", u"", u""},
      {"disabled", "\"ProxyEnable\"=dword:00000000\r\n\"ProxyServer\"=\"proxy.local:8080\"\r\n",
       u"", u""},
      {"enable missing", "\"ProxyServer\"=\"proxy.local:8080\"\r\n", u"", u""},
      {"host and port",
       "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"proxy.local:8080\"\r\n", u"proxy.local",
       u"8080"},
      {"no colon", "\"ProxyEnable\"=dword:1\r\n\"ProxyServer\"=\"proxy.local\"\r\n", u"proxy.local",
       u""},
      {"no server", "\"ProxyEnable\"=dword:1\r\n", u"", u""},
      {"server not text", "\"ProxyEnable\"=dword:1\r\n\"ProxyServer\"=dword:00001f90\r\n", u"",
       u""},
      {"enabled as text", "\"ProxyEnable\"=\"1\"\r\n\"ProxyServer\"=\"p:3128\"\r\n", u"p", u"3128"},
      {"blank before 1", "\"ProxyEnable\"=\" 1\"\r\n\"ProxyServer\"=\"p:3128\"\r\n", u"", u""},
      {"leading zero", "\"ProxyEnable\"=\"01\"\r\n\"ProxyServer\"=\"p:3128\"\r\n", u"", u""},
      {"enabled as 2", "\"ProxyEnable\"=dword:2\r\n\"ProxyServer\"=\"p:3128\"\r\n", u"", u""},
      {"enabled as binary", "\"ProxyEnable\"=hex:01,00,00,00\r\n\"ProxyServer\"=\"p:3128\"\r\n",
       u"", u""},
      {"per-protocol list",
       "\"ProxyEnable\"=dword:1\r\n"
       "\"ProxyServer\"=\"http=a.example:3128;https=b.example:3129\"\r\n",
       u"http=a.example", u"3128;https=b.example:3129"},
      {"colon last", "\"ProxyEnable\"=dword:1\r\n\"ProxyServer\"=\"p:\"\r\n", u"p", u""},
      {"colon first", "\"ProxyEnable\"=dword:1\r\n\"ProxyServer\"=\":8080\"\r\n", u"", u"8080"},
      {"port not a number", "\"ProxyEnable\"=dword:1\r\n\"ProxyServer\"=\"p:web\"\r\n", u"p",
       u"web"},
  };
  for (const ProxyCase& c : cases) {
    SCOPED_TRACE(c.label);
    const RegistryScope scope(
        WriteRegistry("[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
                      "Settings]\r\n" +
                      c.values));
    EXPECT_EQ(Narrow(Query(u"getDefaultProxyServer")), Narrow(c.server));
    EXPECT_EQ(Narrow(Query(u"getDefaultProxyPort")), Narrow(c.port));
  }
}

TEST_F(QueryCommandsTest, ProxyKeyAndValueNamesIgnoreCase) {
  const RegistryScope scope(WriteRegistry(
      "[HKEY_CURRENT_USER\\SOFTWARE\\microsoft\\windows\\currentversion\\INTERNET SETTINGS]\r\n"
      "\"proxyenable\"=dword:1\r\n\"PROXYSERVER\"=\"Up.Case:1\"\r\n"));
  EXPECT_EQ(Narrow(Query(u"getDefaultProxyServer")), "Up.Case");
  EXPECT_EQ(Narrow(Query(u"getDefaultProxyPort")), "1");
}

TEST_F(QueryCommandsTest, WithoutARegistryFileTheProxyEnvironmentAnswers) {
  const RegistryScope scope(folder_.path() + "/missing.reg");
  setenv("http_proxy", "http://user:secret@envproxy.example:3129/", 1);
  EXPECT_EQ(Narrow(Query(u"getDefaultProxyServer")), "envproxy.example");
  EXPECT_EQ(Narrow(Query(u"getDefaultProxyPort")), "3129");
  unsetenv("http_proxy");
  EXPECT_EQ(Narrow(Query(u"getDefaultProxyServer")), "");
  EXPECT_EQ(Narrow(Query(u"getDefaultProxyPort")), "");
}

struct BrowserCase {
  const char* label;
  std::string registry;  // "%EXE%" stands for the program's path
  std::u16string answer;
};

TEST_F(QueryCommandsTest, DefaultBrowser) {
  const std::string withVersion =
      folder_.Copy(testing::PeFixture("tiny_version.exe"), "Program Files/Kestrel/browser.exe");
  const std::string withoutVersion =
      folder_.Copy(testing::PeFixture("tiny_no_version.exe"), "plain/browser");
  const std::string notPe = folder_.Write("script/browser.sh", "#!/bin/sh\nexit 0\n");
  const std::string htm = "[HKEY_CLASSES_ROOT\\.htm]\r\n@=\"KestrelHTML\"\r\n\r\n";
  auto open = [](const std::string& commandLine) {
    return "[HKEY_CLASSES_ROOT\\KestrelHTML\\shell\\open\\command]\r\n@=" + RegText(commandLine) +
           "\r\n";
  };
  const BrowserCase cases[] = {
      {"quoted path, option and placeholder",
       htm + open("\"" + withVersion + "\" -osint -url \"%1\""), kFixtureBrowser},
      {"unquoted path with options", htm + open(withVersion + " -nohome %1"), kFixtureBrowser},
      {"path alone", htm + open(withVersion), kFixtureBrowser},
      {"type name with blanks",
       "[HKEY_CLASSES_ROOT\\.htm]\r\n@=\"  KestrelHTML \"\r\n\r\n" + open(withVersion),
       kFixtureBrowser},
      {"quotes inside the path",
       htm + open("\"" + folder_.path() + "/Program\" Files/Kestrel/" + "browser.exe\" \"%1\""),
       kFixtureBrowser},
      {"program without version information", htm + open("\"" + withoutVersion + "\" %1"), u" "},
      {"file that is not an executable", htm + open(notPe), u" "},
      {"missing program", htm + open(folder_.path() + "/nothing/here.exe -x"), u""},
      {"no .htm key", open(withVersion), u""},
      {".htm without a default value",
       "[HKEY_CLASSES_ROOT\\.htm]\r\n\"Content Type\"=\"text/html\"\r\n\r\n" + open(withVersion),
       u""},
      {"type without an open command",
       htm + "[HKEY_CLASSES_ROOT\\KestrelHTML\\shell\\edit\\command]\r\n@=" + RegText(withVersion) +
           "\r\n",
       u""},
      {"open command not text",
       htm + "[HKEY_CLASSES_ROOT\\KestrelHTML\\shell\\open\\command]\r\n@=dword:1\r\n", u""},
      {"empty registry", "", u""},
  };
  for (const BrowserCase& c : cases) {
    SCOPED_TRACE(c.label);
    const RegistryScope scope(WriteRegistry(c.registry));
    EXPECT_EQ(Narrow(Query(u"getDefaultBrowser")), Narrow(c.answer));
  }
}

TEST_F(QueryCommandsTest, RegistryFileIsReadAfreshAtEveryCall) {
  const std::string path = WriteRegistry("");
  const RegistryScope scope(path);
  EXPECT_EQ(Narrow(Query(u"getDefaultProxyServer")), "");
  folder_.Write(path.substr(folder_.path().size() + 1),
                RegistryFile("[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                             "Internet Settings]\r\n\"ProxyEnable\"=dword:1\r\n"
                             "\"ProxyServer\"=\"later:1\"\r\n"));
  EXPECT_EQ(Narrow(Query(u"getDefaultProxyServer")), "later");
}

}  // namespace
}  // namespace kestrel::commands
