// The fixed wording of JSON reading errors. These build message texts only; the streaming
// readers append " at line L column C", the tree readers use them as they are.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vemra::json {

// What was found, as the first part of a type or value error.
std::string found_null();                        // null
std::string found_bool(bool b);                  // boolean `true`
std::string found_unsigned(uint64_t n);          // integer `5`
std::string found_signed(int64_t n);             // integer `-3`
std::string found_float(double f);               // floating point `1.0`
std::string found_string(std::string_view s);    // string "a\"b"
inline std::string found_sequence() { return "sequence"; }
inline std::string found_map() { return "map"; }
inline std::string found_unit_variant() { return "unit variant"; }

// "invalid type: <found>, expected <expected>"
std::string type_error_text(std::string_view found, std::string_view expected);
// "invalid value: <found>, expected <expected>"
std::string value_error_text(std::string_view found, std::string_view expected);
// "invalid length <n>, expected <expected>"
std::string length_error_text(uint64_t n, std::string_view expected);
// "missing field `k`"
std::string missing_field_text(std::string_view key);
// "duplicate field `k`"
std::string duplicate_field_text(std::string_view key);
// "unknown variant `x`, expected `a`" / "`a` or `b`" / "one of `a`, `b`, `c`"
std::string unknown_variant_text(std::string_view name, std::span<const std::string_view> names);

// Shortest text that reads back as the same double: "2.0", "-0.0", "0.0001", "1e-5", "1e300".
// Error texts switch to the exponent form below 1e-4 and from 1e16 on.
std::string float_error_text(double f);

// Expectation texts shared by the field kinds.
inline constexpr std::string_view kExpectString = "a string";
inline constexpr std::string_view kExpectBool = "a boolean";
inline constexpr std::string_view kExpectU64 = "u64";
inline constexpr std::string_view kExpectU32 = "u32";
inline constexpr std::string_view kExpectI32 = "i32";
inline constexpr std::string_view kExpectI64 = "i64";
inline constexpr std::string_view kExpectCount = "usize";
inline constexpr std::string_view kExpectPath = "path string";
inline constexpr std::string_view kExpectSequence = "a sequence";
inline constexpr std::string_view kExpectMap = "a map";
inline constexpr std::string_view kExpectPair = "a tuple of size 2";
inline constexpr std::string_view kExpectAny = "any valid JSON value";
inline constexpr std::string_view kExpectUnit = "unit";
inline constexpr std::string_view kExpectNewtypeVariant = "newtype variant";
inline constexpr std::string_view kExpectStructVariant = "struct variant";
inline constexpr std::string_view kExpectFieldIdentifier = "field identifier";
inline constexpr std::string_view kExpectVariantIdentifier = "variant identifier";
inline constexpr std::string_view kExpectStringOrMap = "string or map";
inline constexpr std::string_view kExpectSingleKeyMap = "map with a single key";
inline constexpr std::string_view kExpectFewerElements = "fewer elements in array";

// Syntax error texts.
inline constexpr std::string_view kEofList = "EOF while parsing a list";
inline constexpr std::string_view kEofObject = "EOF while parsing an object";
inline constexpr std::string_view kEofString = "EOF while parsing a string";
inline constexpr std::string_view kEofValue = "EOF while parsing a value";
inline constexpr std::string_view kExpectedColon = "expected `:`";
inline constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
inline constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
inline constexpr std::string_view kExpectedIdent = "expected ident";
inline constexpr std::string_view kExpectedValue = "expected value";
inline constexpr std::string_view kInvalidEscape = "invalid escape";
inline constexpr std::string_view kInvalidNumber = "invalid number";
inline constexpr std::string_view kNumberOutOfRange = "number out of range";
inline constexpr std::string_view kInvalidUnicode = "invalid unicode code point";
inline constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view kKeyMustBeString = "key must be a string";
inline constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view kTrailingComma = "trailing comma";
inline constexpr std::string_view kTrailingCharacters = "trailing characters";
inline constexpr std::string_view kUnexpectedEndOfHexEscape = "unexpected end of hex escape";
inline constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

// The only write failure.
inline constexpr std::string_view kPathNotUtf8 = "path contains invalid UTF-8 characters";

}  // namespace vemra::json
