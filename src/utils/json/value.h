// JSON trees held in memory.
//
// `Value` is the parsed document: numbers as u64 (every integer from 0 up), i64 (negative
// integers only) or double; objects keep one member per key in ascending byte order, and a
// later member replaces an earlier one with the same key.
// `Buffered` is the same shape, but its objects keep the members in input order with repeated
// keys; tagged enumerations are read through it so that a repeated field is still reported.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vemra::json {

template <bool kSorted>
class BasicValue;

// Members of an object. Sorted objects keep keys unique and ascending; buffered ones keep the
// input order as given.
template <bool kSorted>
class BasicObject {
 public:
  using Member = std::pair<std::string, BasicValue<kSorted>>;
  using iterator = typename std::vector<Member>::iterator;
  using const_iterator = typename std::vector<Member>::const_iterator;

  BasicObject() = default;

  size_t size() const { return members_.size(); }
  bool empty() const { return members_.empty(); }
  iterator begin() { return members_.begin(); }
  iterator end() { return members_.end(); }
  const_iterator begin() const { return members_.begin(); }
  const_iterator end() const { return members_.end(); }

  // First member with this key, or nullptr.
  BasicValue<kSorted>* find(std::string_view key);
  const BasicValue<kSorted>* find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  // Sorted objects: inserts or replaces. Buffered objects: appends.
  BasicValue<kSorted>& set(std::string key, BasicValue<kSorted> value);
  // Buffered objects: appends, keeping repeated keys.
  void append(std::string key, BasicValue<kSorted> value);
  bool erase(std::string_view key);

  // Sorted objects: puts collected members into key order, the last of equal keys winning.
  void normalize();

  std::vector<Member>& members() { return members_; }
  const std::vector<Member>& members() const { return members_; }

  friend bool operator==(const BasicObject& a, const BasicObject& b) { return a.members_ == b.members_; }

 private:
  std::vector<Member> members_;
};

template <bool kSorted>
class BasicValue {
 public:
  enum class Kind : uint8_t { Null, Bool, U64, I64, F64, String, Array, Object };
  using Array = std::vector<BasicValue>;
  using Object = BasicObject<kSorted>;

  BasicValue() = default;
  BasicValue(std::nullptr_t) {}  // NOLINT: implicit by design
  BasicValue(bool b) : v_(b) {}  // NOLINT
  template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> &&
                                          !std::is_same_v<I, char>, int> = 0>
  BasicValue(I n) {  // NOLINT
    if constexpr (std::is_signed_v<I>) {
      if (n < 0) {
        v_ = static_cast<int64_t>(n);
        return;
      }
    }
    v_ = static_cast<uint64_t>(n);
  }
  BasicValue(double d) : v_(d) {}  // NOLINT
  BasicValue(std::string s) : v_(std::move(s)) {}  // NOLINT
  BasicValue(std::string_view s) : v_(std::string(s)) {}  // NOLINT
  BasicValue(const char* s) : v_(std::string(s)) {}  // NOLINT
  BasicValue(Array a) : v_(std::move(a)) {}  // NOLINT
  BasicValue(Object o) : v_(std::move(o)) {}  // NOLINT

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_u64() const { return kind() == Kind::U64; }
  bool is_i64() const { return kind() == Kind::I64; }
  bool is_f64() const { return kind() == Kind::F64; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  bool as_bool() const { return std::get<bool>(v_); }
  uint64_t as_u64() const { return std::get<uint64_t>(v_); }
  int64_t as_i64() const { return std::get<int64_t>(v_); }
  double as_f64() const { return std::get<double>(v_); }
  std::string& as_string() { return std::get<std::string>(v_); }
  const std::string& as_string() const { return std::get<std::string>(v_); }
  Array& as_array() { return std::get<Array>(v_); }
  const Array& as_array() const { return std::get<Array>(v_); }
  Object& as_object() { return std::get<Object>(v_); }
  const Object& as_object() const { return std::get<Object>(v_); }

  // Object member lookup; nullptr when this is no object or has no such key.
  BasicValue* find(std::string_view key) { return is_object() ? as_object().find(key) : nullptr; }
  const BasicValue* find(std::string_view key) const {
    return is_object() ? as_object().find(key) : nullptr;
  }

  friend bool operator==(const BasicValue& a, const BasicValue& b) { return a.v_ == b.v_; }

 private:
  std::variant<std::monostate, bool, uint64_t, int64_t, double, std::string, Array, Object> v_;
};

using Value = BasicValue<true>;
using Buffered = BasicValue<false>;
using Object = BasicObject<true>;
using Array = Value::Array;

// ---- inline definitions ----

template <bool kSorted>
BasicValue<kSorted>* BasicObject<kSorted>::find(std::string_view key) {
  return const_cast<BasicValue<kSorted>*>(std::as_const(*this).find(key));
}

template <bool kSorted>
const BasicValue<kSorted>* BasicObject<kSorted>::find(std::string_view key) const {
  if constexpr (kSorted) {
    auto it = std::lower_bound(members_.begin(), members_.end(), key,
                               [](const Member& m, std::string_view k) { return m.first < k; });
    if (it != members_.end() && it->first == key) return &it->second;
  } else {
    for (const Member& m : members_) {
      if (m.first == key) return &m.second;
    }
  }
  return nullptr;
}

template <bool kSorted>
BasicValue<kSorted>& BasicObject<kSorted>::set(std::string key, BasicValue<kSorted> value) {
  if constexpr (kSorted) {
    auto it = std::lower_bound(members_.begin(), members_.end(), key,
                               [](const Member& m, const std::string& k) { return m.first < k; });
    if (it != members_.end() && it->first == key) {
      it->second = std::move(value);
      return it->second;
    }
    return members_.emplace(it, std::move(key), std::move(value))->second;
  } else {
    return members_.emplace_back(std::move(key), std::move(value)).second;
  }
}

template <bool kSorted>
void BasicObject<kSorted>::append(std::string key, BasicValue<kSorted> value) {
  members_.emplace_back(std::move(key), std::move(value));
}

template <bool kSorted>
bool BasicObject<kSorted>::erase(std::string_view key) {
  for (auto it = members_.begin(); it != members_.end(); ++it) {
    if (it->first == key) {
      members_.erase(it);
      return true;
    }
  }
  return false;
}

template <bool kSorted>
void BasicObject<kSorted>::normalize() {
  if constexpr (kSorted) {
    std::stable_sort(members_.begin(), members_.end(),
                     [](const Member& a, const Member& b) { return a.first < b.first; });
    // Of equal keys the later one in input order wins.
    size_t out = 0;
    for (size_t i = 0; i < members_.size(); ++i) {
      if (i + 1 < members_.size() && members_[i + 1].first == members_[i].first) continue;
      if (out != i) members_[out] = std::move(members_[i]);
      ++out;
    }
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(out), members_.end());
  }
}

}  // namespace vemra::json
