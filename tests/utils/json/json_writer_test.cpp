#include "utils/json/writer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "utils/json/json.h"

namespace vemra::json {
namespace {

Value parsed(std::string_view text) { return *parse_text(text); }

TEST(JsonWriter, CompactHasNoBlanks) {
  EXPECT_EQ(value_to_compact(parsed(R"({ "a" : [ 1 , 2 ] })")), R"({"a":[1,2]})");
  EXPECT_EQ(value_to_compact(parsed(R"({"b":{},"a":[],"c":[null,true,-3,1.5]})")),
            R"({"a":[],"b":{},"c":[null,true,-3,1.5]})");
}

TEST(JsonWriter, PrettyIndentsTwoBlanksAndWritesEmptyContainersInline) {
  struct Case {
    std::string input;
    std::string pretty;
  };
  const Case cases[] = {
      {R"({"a":"x"})", "{\n  \"a\": \"x\"\n}"},
      {"[]", "[]"},
      {"{}", "{}"},
      {R"({"a":[],"b":{}})", "{\n  \"a\": [],\n  \"b\": {}\n}"},
      {R"({"a":[1,{"b":null}]})",
       "{\n  \"a\": [\n    1,\n    {\n      \"b\": null\n    }\n  ]\n}"},
      {"[[1],2]", "[\n  [\n    1\n  ],\n  2\n]"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_to_pretty(parsed(c.input)), c.pretty) << c.input;
}

TEST(JsonWriter, PrettyContinuesAtTheCallersDepth) {
  std::string out = "{\n  \"list\": ";
  PrettyWriter w(out, 1);
  w.begin_array();
  w.u64_value(1);
  w.end_array();
  EXPECT_EQ(out, "{\n  \"list\": [\n    1\n  ]");
}

TEST(JsonWriter, TextsEscapeOnlyQuotesBackslashesAndControlBytes) {
  std::string out;
  append_escaped_string(out, "\x1f/\xC3\xA9\"\\\b\f\n\r\t\x01\x7f");
  EXPECT_EQ(out, "\"\\u001f/\xC3\xA9\\\"\\\\\\b\\f\\n\\r\\t\\u0001\x7f\"");
}

TEST(JsonWriter, DoublesUseTheShortestRoundTripForm) {
  struct Case {
    double value;
    std::string written;  // writer form
    std::string error;    // form inside error texts
  };
  const Case cases[] = {
      {720.0, "720.0", "720.0"},
      {2.0, "2.0", "2.0"},
      {-0.0, "-0.0", "-0.0"},
      {0.0, "0.0", "0.0"},
      {0.1, "0.1", "0.1"},
      {123.456, "123.456", "123.456"},
      {0.001, "0.001", "0.001"},
      {0.0001, "0.0001", "0.0001"},
      {0.00001, "0.00001", "1e-5"},
      {0.000001, "1e-6", "1e-6"},
      {1.5e-7, "1.5e-7", "1.5e-7"},
      {1e15, "1000000000000000.0", "1000000000000000.0"},
      {1e16, "1e16", "1e16"},
      {1e300, "1e300", "1e300"},
      {18446744073709551616.0, "1.8446744073709552e19", "1.8446744073709552e19"},
  };
  for (const Case& c : cases) {
    std::string out;
    append_double(out, c.value);
    EXPECT_EQ(out, c.written) << c.written;
    EXPECT_EQ(float_error_text(c.value), c.error) << c.error;
    EXPECT_EQ(parse_text(out)->as_f64(), c.value) << c.written;
  }
  std::string out;
  append_double(out, std::numeric_limits<double>::infinity());
  EXPECT_EQ(out, "null");
}

TEST(JsonWriter, ValueWriterBuildsSortedObjects) {
  ValueWriter w;
  w.begin_object();
  w.key("b");
  w.begin_array();
  w.i64_value(-1);
  w.string_value("x");
  w.end_array();
  w.key("a");
  w.bool_value(true);
  w.end_object();
  EXPECT_EQ(value_to_compact(w.take()), R"({"a":true,"b":[-1,"x"]})");
}

}  // namespace
}  // namespace vemra::json
