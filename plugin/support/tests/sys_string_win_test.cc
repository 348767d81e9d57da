// System strings on Windows are OleAut32's: what the public header allocates
// the system's own functions measure and free, and the other way round.
#include <windows.h>

#include <oleauto.h>

#include <gtest/gtest.h>

#include "kestrel/sys_string.h"
#include "support/wide_text.h"

namespace kestrel {
namespace {

TEST(SysStringWindows, OneAllocatorWithTheSystem) {
  SysString ours = SysAllocStringLen(u"abc\0def", 7);
  ASSERT_NE(ours, nullptr);
  EXPECT_EQ(::SysStringByteLen(reinterpret_cast<BSTR>(ours)), 14u);
  ::SysFreeString(reinterpret_cast<BSTR>(ours));

  BSTR theirs = ::SysAllocStringLen(L"wide", 4);
  EXPECT_EQ(SysStringLen(reinterpret_cast<SysString>(theirs)), 4u);
  SysString slot = reinterpret_cast<SysString>(theirs);
  ASSERT_EQ(SysReAllocStringLen(&slot, slot + 1, 3), 1) << "from inside the old string";
  EXPECT_EQ(std::u16string(slot, SysStringLen(slot)), u"ide");
  SysFreeString(slot);
  SysFreeString(nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
}

TEST(SysStringWindows, WideTextHandsOutAndAdoptsSystemStrings) {
  WideText text(u"hello");
  for (int i = 0; i < 1000; ++i) text.Append(u" world");  // grows by reallocation
  SysString out = text.Detach();
  EXPECT_EQ(::SysStringLen(reinterpret_cast<BSTR>(out)), 5u + 6000u);
  ::SysFreeString(reinterpret_cast<BSTR>(out));
  WideText adopted;
  adopted.Attach(reinterpret_cast<SysString>(::SysAllocString(L"from the host")));
  EXPECT_EQ(adopted.Length(), 13);
}

}  // namespace
}  // namespace kestrel
