#include "utils/result.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace vemra {
namespace {

Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return Error("not a digit");
  return c - '0';
}

Result<int> sum_digits(const std::string& s) {
  int total = 0;
  for (char c : s) {
    VEMRA_TRY_ASSIGN(int d, parse_digit(c).context("read digit"));
    total += d;
  }
  return total;
}

TEST(Result, ContextPhrasesChainOutermostFirst) {
  auto r = sum_digits("12x").context("sum digits");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "sum digits");
  EXPECT_EQ(r.error().chain(), "sum digits: read digit: not a digit");
  EXPECT_EQ(sum_digits("123").value(), 6);
}

TEST(Result, OsErrorShowsDescriptionAndCode) {
  Error e = Error::from_errno("write Vemra sign-in startup entry", EACCES);
  EXPECT_EQ(e.message(), "write Vemra sign-in startup entry: Permission denied (os error 13)");
  EXPECT_EQ(e.os_code(), EACCES);
}

}  // namespace
}  // namespace vemra
