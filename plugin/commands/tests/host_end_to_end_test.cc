// kestrel-host running the plug-in: the query commands against a registry
// file, setters with their result codes, and the command list.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "test_files.h"

namespace kestrel::commands {
namespace {

std::string RunProgram(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

TEST(HostEndToEnd, QueriesAndSettersThroughKestrelHost) {
  testing::TempFolder folder;
  const std::string browser =
      folder.Copy(testing::PeFixture("tiny_version.exe"), "Web Browser/browser.exe");
  const std::string registry = folder.Write(
      "registry.reg",
      testing::RegistryFile(
          "[HKEY_CLASSES_ROOT\\.htm]\r\n@=\"KHTML\"\r\n\r\n"
          "[HKEY_CLASSES_ROOT\\KHTML\\shell\\open\\command]\r\n@=\"\\\"" +
          browser +
          "\\\" -url \\\"%1\\\"\"\r\n\r\n"
          "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n"
          "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"proxy.example:3128\"\r\n"));
  const std::string script = folder.Write("script.txt",
                                          ":load web\n"
                                          "web.getDefaultBrowser result=b\n"
                                          "web.getDefaultProxyServer result=s\n"
                                          "&web.getDefaultProxyPort ->r result=p\n"
                                          ":wait\n"
                                          "web.bufferSize size=0\n"
                                          "web.setOption option=sendTimeout value=-1\n"
                                          "web.setOption option=x value=1\n");
  const testing::RegistryScope scope(registry);
  const std::string out = RunProgram(std::string("'") + KESTREL_HOST_PROGRAM + "' '" +
                                     KESTREL_PLUGIN_LIBRARY + "' --script '" + script + "' 2>&1");
  const char* expected[] = {
      ("> web.getDefaultBrowser result=b\n= 0\n"
       "  b = \"Kestrel Fixture Tool 0006.0000.12345.2180\"\n"),
      "> web.getDefaultProxyServer result=s\n= 0\n  s = \"proxy.example\"\n",
      "> web.bufferSize size=0\n= 2\n",
      "> web.setOption option=sendTimeout value=-1\n= 26\n",
      "> web.setOption option=x value=1\n= 25\n",
  };
  for (const char* piece : expected) EXPECT_NE(out.find(piece), std::string::npos) << piece << out;
  // The notifications arrive on the window's own thread, so the script's
  // next line ("> :wait") may be printed between them; what matters is that
  // both arrive and the output comes before the result code.
  const std::size_t output = out.find("! p = \"3128\"\n");
  const std::size_t result = out.find("! r = \"0\"\n");
  ASSERT_NE(output, std::string::npos) << out;
  ASSERT_NE(result, std::string::npos) << out;
  EXPECT_LT(output, result) << out;
}

}  // namespace
}  // namespace kestrel::commands
