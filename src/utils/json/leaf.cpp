/*
 * Wraps the codecs and reader methods in plain functions that return one value by result. Each
 * reads into a local and hands it back only on success, so a failure part way through a list or
 * map gives the caller the error and no partial content. The functions that take a reader work at
 * its current position and move it on.
 */
#include "utils/json/leaf.h"

#include "utils/json/codec.h"

namespace vemra::json {

Result<std::vector<std::string>> json_text_read_string_list(TextReader& r) {
  std::vector<std::string> out;
  VEMRA_TRY(read(r, out));
  return out;
}

// The parameter is this function's own value, so a conversion that empties the tree does not touch
// anything the caller still holds.
Result<std::vector<std::string>> string_list_from_value(Value v) {
  std::vector<std::string> out;
  VEMRA_TRY(Codec<std::vector<std::string>>::from_tree(v, out));
  return out;
}

Result<std::map<std::string, std::string>> json_text_read_string_map(TextReader& r) {
  std::map<std::string, std::string> out;
  VEMRA_TRY(read(r, out));
  return out;
}

Result<bool> json_text_read_bool_value(TextReader& r) {
  bool out = false;
  VEMRA_TRY(r.read_bool(out));
  return out;
}

Result<std::size_t> json_text_read_count(TextReader& r) {
  std::size_t out = 0;
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // argument.
  VEMRA_TRY((read<std::size_t, CountCodec>(r, out)));
  return out;
}

Status read_unit_payload(TextReader& r) { return r.read_null(kExpectUnit); }

Status read_unit_payload(BytesReader& r) { return r.read_null(kExpectUnit); }

namespace {

// Consumes the colon, then lets the type of the local choose the codec. T must be default
// constructible.
template <class T, class R>
Result<T> after_colon(R& r) {
  VEMRA_TRY(r.expect_colon());
  T out{};
  VEMRA_TRY(read(r, out));
  return out;
}

}  // namespace

Result<std::string> read_after_colon_string(TextReader& r) { return after_colon<std::string>(r); }

Result<std::string> read_after_colon_string(BytesReader& r) { return after_colon<std::string>(r); }

Result<uint32_t> read_after_colon_u32(TextReader& r) { return after_colon<uint32_t>(r); }

Result<uint64_t> read_after_colon_u64(TextReader& r) { return after_colon<uint64_t>(r); }

Result<Value> read_after_colon_value(BytesReader& r) { return after_colon<Value>(r); }

Result<Buffered> read_after_colon_buffered(TextReader& r) { return after_colon<Buffered>(r); }

Result<Buffered> read_buffered_content(TextReader& r) {
  Buffered out;
  VEMRA_TRY(r.read_buffered(out));
  return out;
}

Result<Value> parse_text(std::string_view text) { return read_text<Value>(text); }

Result<Value> parse_bytes(std::string_view bytes) { return read_bytes<Value>(bytes); }

}  // namespace vemra::json
