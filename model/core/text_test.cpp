/*
 * Checks which spellings parse_number accepts as a whole number or a real, and that an accepted
 * one yields the expected value.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Text, ParseNumberTakesOneLeadingPlusNoSecondSignAndOnlyFiniteReals) {
  const struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"7", true, 7},      {"+7", true, 7},     {"-7", true, -7},     {"+.5", true, 0.5},
      {"+1e3", true, 1e3}, {"+-7", false, 0},   {"++7", false, 0},    {"+", false, 0},
      {"", false, 0},      {"7x", false, 0},    {"-+7", false, 0},
      {"nan", false, 0},   {"-nan", false, 0},  {"NaN", false, 0},    {"inf", false, 0},
      {"-inf", false, 0},  {"+inf", false, 0},  {"infinity", false, 0}, {"1e999", false, 0},
      {"-1e999", false, 0}, {"1.7976931348623157e308", true, 1.7976931348623157e308},
  };
  for (const auto& c : cases) {
    double value = 0;
    // The end pointer excludes the terminating NUL, since parsing must stop exactly at the end of
    // the range: "7x" fails because the x is left over.
    EXPECT_EQ(parse_number(c.text, c.text + std::strlen(c.text), value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  // The integer form skips the finiteness test but shares the rule for a leading plus.
  int whole = 0;
  const char* text = "+42";
  EXPECT_TRUE(parse_number(text, text + 3, whole));
  EXPECT_EQ(whole, 42);
}
