// UTF-8 and UTF-16 on Windows (base/text/utf16Text.h, base/text/environmentText.h): names in any
// script convert exactly, and what is no Unicode is refused rather than made into another name.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/text/environmentText.h"
#include "base/text/utf16Text.h"

namespace kqvexilbdu::emu {
namespace {

TEST(Utf16Text, NamesInAnyScriptConvertBothWays) {
  const struct {
    const char* utf8;
    const wchar_t* utf16;
  } cases[] = {
      {"", L""},
      {"plain.bin", L"plain.bin"},
      {"out\xCE\xA9.bin", L"out\x03A9.bin"},          // Ω
      {"r\xC3\xA9sum\xC3\xA9", L"r\x00E9sum\x00E9"},  // é
      {"\xE6\x95\xB0\xE6\x8D\xAE", L"\x6570\x636E"},  // 数据
      {"\xF0\x9F\x93\x81 dir", L"\xD83D\xDCC1 dir"},  // a pair: U+1F4C1
  };
  for (const auto& text : cases) {
    EXPECT_EQ(utf16Text(text.utf8), std::wstring(text.utf16)) << text.utf8;
    EXPECT_EQ(utf8Text(text.utf16), std::string(text.utf8)) << text.utf8;
  }
}

TEST(Utf16Text, WhatIsNoUnicodeIsRefused) {
  EXPECT_FALSE(utf16Text("caf\xE9"));                       // Latin-1, not UTF-8
  EXPECT_FALSE(utf16Text("\xCE"));                          // a sequence cut short
  EXPECT_FALSE(utf8Text(L"a\xD800z"));                      // a lone high surrogate
  EXPECT_FALSE(utf8Text(L"\xDC00"));                        // a lone low one
  EXPECT_EQ(shownUtf8Text(L"a\xD800z"), "a\xEF\xBF\xBDz");  // shown as U+FFFD
}

TEST(EnvironmentText, ReadsTheUtf16EnvironmentAsUtf8) {
  const wchar_t* name = L"KQVYRBD_TEST_TEXT";
  ASSERT_NE(SetEnvironmentVariableW(name, L"C:\\\x6570\x636E\\caf\x00E9"), 0);
  tEnvironmentText found = environmentText("KQVYRBD_TEST_TEXT");
  EXPECT_TRUE(found.set && found.wellFormed);
  EXPECT_EQ(found.text, "C:\\\xE6\x95\xB0\xE6\x8D\xAE\\caf\xC3\xA9");

  // Longer than the first buffer the reader tries.
  const std::wstring longValue(1000, L'\x03A9');
  ASSERT_NE(SetEnvironmentVariableW(name, longValue.c_str()), 0);
  EXPECT_EQ(environmentText("KQVYRBD_TEST_TEXT").text.size(), 2000u);

  ASSERT_NE(SetEnvironmentVariableW(name, L"x\xD800"), 0);
  found = environmentText("KQVYRBD_TEST_TEXT");
  EXPECT_TRUE(found.set);
  EXPECT_FALSE(found.wellFormed);

  ASSERT_NE(SetEnvironmentVariableW(name, L""), 0);
  found = environmentText("KQVYRBD_TEST_TEXT");
  EXPECT_TRUE(found.set);
  EXPECT_EQ(found.value(), std::string());

  ASSERT_NE(SetEnvironmentVariableW(name, nullptr), 0);
  EXPECT_FALSE(environmentText("KQVYRBD_TEST_TEXT").set);
  EXPECT_EQ(environmentText("KQVYRBD_TEST_TEXT").value(), nullptr);
}

}  // namespace
}  // namespace kqvexilbdu::emu
