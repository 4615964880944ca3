// Small shared readers that record readers call for single values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "utils/json/reader.h"
#include "utils/json/value.h"
#include "utils/result.h"

namespace vemra::json {

// A JSON array of JSON strings ("a sequence" / "a string" otherwise).
Result<std::vector<std::string>> json_text_read_string_list(TextReader& r);
Result<std::vector<std::string>> string_list_from_value(Value v);
// A JSON object of strings; a key given twice keeps the later value ("a map" / "a string").
Result<std::map<std::string, std::string>> json_text_read_string_map(TextReader& r);
// true or false ("a boolean"; a misspelt literal: "expected ident").
Result<bool> json_text_read_bool_value(TextReader& r);
// The unsigned count: an integer 0..2^64-1, named "usize" in errors.
Result<std::size_t> json_text_read_count(TextReader& r);

// The null carried by a variant without data in the one-member object form
// (type error "unit" otherwise).
Status read_unit_payload(TextReader& r);
Status read_unit_payload(BytesReader& r);

// The value of an object member after its key: ":" (blanks around it allowed), then the value.
Result<std::string> read_after_colon_string(TextReader& r);
Result<std::string> read_after_colon_string(BytesReader& r);
Result<uint32_t> read_after_colon_u32(TextReader& r);
Result<uint64_t> read_after_colon_u64(TextReader& r);
Result<Value> read_after_colon_value(BytesReader& r);
Result<Buffered> read_after_colon_buffered(TextReader& r);

// Any value into a buffered tree (numbers keep their kind, objects their input order and
// repeated keys). Only syntax errors fail.
Result<Buffered> read_buffered_content(TextReader& r);

// Whole documents into a value tree.
Result<Value> parse_text(std::string_view text);
Result<Value> parse_bytes(std::string_view bytes);

}  // namespace vemra::json
