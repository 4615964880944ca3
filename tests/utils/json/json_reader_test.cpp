#include "utils/json/reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "utils/json/json.h"

namespace vemra::json {
namespace {

struct ErrorCase {
  std::string input;
  std::string error;
};

std::string text_error(const std::string& input) {
  auto r = parse_text(input);
  return r.ok() ? "<ok>" : r.error().message();
}

TEST(JsonReader, SyntaxErrorsHaveExactTextsAndPositions) {
  const ErrorCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  ", "EOF while parsing a value at line 1 column 2"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"True", "expected value at line 1 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},  // a byte-order mark is no blank
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[\n", "EOF while parsing a list at line 2 column 0"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {R"({"a")", "EOF while parsing an object at line 1 column 4"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{,}", "key must be a string at line 1 column 2"},
      {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
      {R"({"a":1,)", "EOF while parsing a value at line 1 column 7"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {"01", "invalid number at line 1 column 2"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e+x", "invalid number at line 1 column 4"},
      // End of input inside a number: the value is incomplete; reported at the last byte.
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"[1e", "EOF while parsing a value at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"ab", "EOF while parsing a string at line 1 column 3"},
      {"\"ab\\", "EOF while parsing a string at line 1 column 4"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\u12G4")", "invalid escape at line 1 column 6"},
      {R"("\uD83D")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\uD83Dx")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\uDE00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {R"("\uD83D\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{}\n  x", "trailing characters at line 2 column 3"},
      {"{\r\n\"a\":tru}", "expected ident at line 2 column 8"},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(text_error(c.input), c.error) << c.input;
  }
}

TEST(JsonReader, OnlyTheBytesReaderChecksUtf8) {
  EXPECT_EQ(parse_bytes("\"a\xff\"").error().message(),
            "invalid unicode code point at line 1 column 4");
  // Checked after escapes are decoded.
  EXPECT_EQ(parse_bytes("[\"\\n\xC3\"]").error().message(),
            "invalid unicode code point at line 1 column 6");
  ASSERT_TRUE(parse_text("\"a\xff\"").ok());
  EXPECT_EQ(parse_text("\"a\xff\"")->as_string(), "a\xff");
  EXPECT_EQ(parse_bytes("\"\xC3\xA9\xF0\x9F\x98\x80\"")->as_string(), "\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(JsonReader, NumbersKeepTheirKind) {
  EXPECT_EQ(parse_text("18446744073709551615")->as_u64(), UINT64_MAX);
  EXPECT_TRUE(parse_text("18446744073709551616")->is_f64());
  EXPECT_EQ(parse_text("-1")->as_i64(), -1);
  EXPECT_EQ(parse_text("-9223372036854775808")->as_i64(), INT64_MIN);
  EXPECT_TRUE(parse_text("-9223372036854775809")->is_f64());
  const Value minus_zero = *parse_text("-0");
  ASSERT_TRUE(minus_zero.is_f64());
  EXPECT_TRUE(std::signbit(minus_zero.as_f64()));
  EXPECT_TRUE(parse_text("1.0")->is_f64());
  EXPECT_TRUE(parse_text("7.2e2")->is_f64());
  EXPECT_EQ(parse_text("1e-400")->as_f64(), 0.0);
  EXPECT_EQ(parse_text("0.1")->as_f64(), 0.1);
}

TEST(JsonReader, TextsDecodeEscapes) {
  EXPECT_EQ(parse_text(R"("\uD83D\uDE00")")->as_string(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(parse_text(R"("\u00e9\/\"\\\b\f\n\r\t")")->as_string(), "\xC3\xA9/\"\\\b\f\n\r\t");
  EXPECT_EQ(parse_text(R"("\t")")->as_string(), "\t");
}

TEST(JsonReader, ValueObjectsSortKeysAndKeepTheLaterOne) {
  const Value v = *parse_text(R"({"b":1,"a":2,"b":3})");
  ASSERT_EQ(v.as_object().size(), 2u);
  EXPECT_EQ(v.as_object().members()[0].first, "a");
  EXPECT_EQ(v.find("b")->as_u64(), 3u);

  TextReader r(R"({"b":1,"a":2,"b":3})");
  const Buffered b = *read_buffered_content(r);
  ASSERT_EQ(b.as_object().size(), 3u);
  EXPECT_EQ(b.as_object().members()[0].first, "b");
  EXPECT_EQ(b.as_object().members()[2].second.as_u64(), 3u);
}

TEST(JsonReader, NestingBudgetAccepts127LevelsAndRefusesThe128th) {
  const std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse_text(ok).ok());
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  EXPECT_EQ(text_error(deep), "recursion limit exceeded at line 1 column 128");
  std::string objects;
  for (int i = 0; i < 128; ++i) objects += "{\"a\":";
  objects += "1" + std::string(128, '}');
  EXPECT_EQ(text_error(objects), "recursion limit exceeded at line 1 column 636");
}

TEST(JsonReader, SkippingChecksSyntaxButNotUtf8AndIgnoresDepth) {
  struct Case {
    std::string value;
    std::string error;  // empty: skipped fine
  };
  const Case cases[] = {
      {std::string(1000, '[') + std::string(1000, ']'), ""},
      {"{\"k\":[1,-2.5e3,true,false,null,\"\xff\\u12ab\",{}]}", ""},
      {"1e400", ""},  // not interpreted
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:1}", "key must be a string at line 1 column 2"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"[[[", "EOF while parsing a list at line 1 column 3"},
      {"{\"a\":{", "EOF while parsing an object at line 1 column 6"},
      {"01", "invalid number at line 1 column 2"},
      {"x", "expected value at line 1 column 1"},
  };
  for (const Case& c : cases) {
    BytesReader r(c.value);
    const Status s = r.skip_value();
    if (c.error.empty()) {
      EXPECT_TRUE(s.ok()) << c.value.substr(0, 40) << ": " << s.error().message();
      EXPECT_EQ(r.offset(), c.value.size());
      EXPECT_EQ(r.budget(), 128);
    } else {
      ASSERT_FALSE(s.ok()) << c.value;
      EXPECT_EQ(s.error().message(), c.error) << c.value;
    }
  }
}

TEST(JsonReader, TextsWithoutEscapesPointIntoTheInput) {
  const std::string doc = R"(["plain","esc\n"])";
  TextReader r(doc);
  bool first = true;
  bool has = false;
  ASSERT_TRUE(r.begin_nested().ok());
  ASSERT_TRUE(r.next_element(first, has).ok());
  std::string_view s;
  ASSERT_TRUE(r.read_string(s).ok());
  EXPECT_EQ(s, "plain");
  EXPECT_GE(s.data(), doc.data());
  EXPECT_LT(s.data(), doc.data() + doc.size());
  ASSERT_TRUE(r.next_element(first, has).ok());
  ASSERT_TRUE(r.read_string(s).ok());
  EXPECT_EQ(s, "esc\n");
  EXPECT_FALSE(s.data() >= doc.data() && s.data() < doc.data() + doc.size());
}

}  // namespace
}  // namespace vemra::json
