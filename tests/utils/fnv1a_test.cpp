#include "utils/fnv1a.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace vemra {
namespace {

// The published 64-bit FNV-1a test vectors: stored ids depend on these exact values.
TEST(Fnv1a, GivesThePublishedVectors) {
  struct Case {
    std::string_view bytes;
    std::uint64_t expected;
  };
  const std::vector<Case> cases = {
      {"", 0xcbf29ce484222325ULL},
      {"a", 0xaf63dc4c8601ec8cULL},
      {"foobar", 0x85944171f73967e8ULL},
  };
  for (const Case& c : cases) EXPECT_EQ(fnv1a_add(kFnv1aOffsetBasis, c.bytes), c.expected) << c.bytes;
  static_assert(fnv1a_add(kFnv1aOffsetBasis, "a") == 0xaf63dc4c8601ec8cULL);
}

}  // namespace
}  // namespace vemra
