#include "plugin/host/api_general_p.h"

#include <atomic>
#include <exception>
#include <new>
#include <string>

#include "core/engine/fuzzy_matcher.h"
#include "plugin/host/api_common_p.h"
#include "plugin/host/query_interrupt_p.h"
#include "providers/dynamic/shortcut/web_address.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace vemra::plugin {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr const char* kFuzzyStateName = "vemra.fuzzy_matcher";

bool is_ascii_alnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

void append_percent(std::string& out, unsigned char c) {
  out += '%';
  out += kHexDigits[c >> 4];
  out += kHexDigits[c & 0xF];
}

// Bytes of text read between two looks at the interrupt (a fraction of a millisecond of work).
constexpr std::size_t kSliceBytes = 64 * 1024;

// One per Lua state: the characters of the last fuzzy_filter query, and the lock. Calls into one
// state never overlap and a Lua error frees the lock as it unwinds, so only a C++ failure inside
// the matcher (its buffer could not grow) leaves the state unusable.
struct FuzzyMatcherState {
  std::u32string query;
  std::atomic<bool> busy{false};
  bool failed = false;
};

int destroy_fuzzy_state(lua_State* L) {
  static_cast<FuzzyMatcherState*>(luaL_checkudata(L, 1, kFuzzyStateName))->~FuzzyMatcherState();
  return 0;
}

// Holds the state for one call. A Lua error raised while it is held (the interrupt, a refused
// allocation, a bad candidate) unwinds through it and frees the state again.
class FuzzyLock {
 public:
  explicit FuzzyLock(lua_State* L) : state_(static_cast<FuzzyMatcherState*>(lua_touserdata(L, lua_upvalueindex(1)))) {
    if (state_ == nullptr || state_->failed || state_->busy.exchange(true)) raise_message(L, "fuzzy matcher is unavailable");
  }
  ~FuzzyLock() { state_->busy = false; }
  FuzzyLock(const FuzzyLock&) = delete;
  FuzzyLock& operator=(const FuzzyLock&) = delete;

  FuzzyMatcherState& state() const { return *state_; }

 private:
  FuzzyMatcherState* state_;
};

// Unicode White_Space, the characters a blank query is made of.
bool is_blank(const std::u32string& text) {
  for (char32_t c : text) {
    if (!is_white_space(c)) return false;
  }
  return true;
}

// The same for UTF-8 text of any length, read a slice at a time.
bool is_blank(lua_State* L, std::string_view text) {
  for (std::size_t pos = 0, slice_end = 0; pos < text.size();) {
    if (pos >= slice_end) {
      raise_pending_interrupt(L);
      slice_end = pos + kSliceBytes;
    }
    if (!is_white_space(next_char(text, pos))) return false;
  }
  return true;
}

// Whether the query's characters occur in the text in order, compared folded as the matcher
// compares them: exactly when the matcher finds a match, and the only answer asked for. One
// pass over both texts without copying them, so neither length costs more than reading it; the
// interrupt is looked at between slices of the text.
bool holds_in_order(lua_State* L, std::string_view text, std::string_view query) {
  std::size_t q = 0;
  char32_t wanted = engine::FuzzyMatcher::fold(next_char(query, q));
  for (std::size_t pos = 0, slice_end = 0; pos < text.size();) {
    if (pos >= slice_end) {
      raise_pending_interrupt(L);
      slice_end = pos + kSliceBytes;
    }
    if (engine::FuzzyMatcher::fold(next_char(text, pos)) != wanted) continue;
    if (q == query.size()) return true;
    wanted = engine::FuzzyMatcher::fold(next_char(query, q));
  }
  return false;
}

// The test of one string candidate or field; a message on failure.
const char* check_fuzzy_candidate_text(lua_State* L, int index, const FuzzyMatcherState& state, bool& matched) {
  std::size_t len = 0;
  const char* s = lua_tolstring(L, index, &len);
  const std::string_view text(s, len);
  if (!is_valid_utf8(text)) return "fuzzy candidate text is not valid UTF-8";
  if (text.size() > kMaxFuzzyCandidateBytes) return "fuzzy candidate text is too long";
  matched = engine::FuzzyMatcher::is_subsequence(text, state.query);
  return nullptr;
}

// Appends the positions of the matching candidates (table at 1) to the table on top. The
// interrupt is looked at before each candidate: 20,000 of them take a while.
const char* filter_candidates(lua_State* L, const FuzzyMatcherState& state, bool blank_query) {
  const int result = lua_gettop(L);
  lua_Integer found = 0;
  for (lua_Integer i = 1;; ++i) {
    raise_pending_interrupt(L);
    const int kind = lua_rawgeti(L, 1, i);
    if (kind == LUA_TNIL) {
      lua_pop(L, 1);
      return nullptr;
    }
    bool matched = blank_query;
    if (!blank_query) {
      if (kind == LUA_TSTRING) {
        if (const char* e = check_fuzzy_candidate_text(L, -1, state, matched)) return e;
      } else if (kind == LUA_TTABLE) {
        if (lua_rawlen(L, -1) > kMaxFuzzyCandidateFields) return "too many fuzzy candidate fields";
        const int candidate = lua_gettop(L);
        for (lua_Integer f = 1; !matched; ++f) {
          const int field = lua_rawgeti(L, candidate, f);
          if (field == LUA_TNIL) {
            lua_pop(L, 1);
            break;
          }
          if (field != LUA_TSTRING && field != LUA_TNUMBER) return "invalid fuzzy candidate field";
          if (const char* e = check_fuzzy_candidate_text(L, -1, state, matched)) return e;
          lua_pop(L, 1);
        }
      } else {
        return "invalid fuzzy candidate";
      }
    }
    lua_pop(L, 1);
    if (matched) {
      lua_pushinteger(L, i);
      lua_rawseti(L, result, ++found);
    }
  }
}

// Encodes into Lua's own buffer a slice at a time: the answer counts against the plugin's memory
// bound while it grows (an answer past it fails there, and what was built is Lua's garbage), and
// a long text meets the interrupt between slices. Both encodings work byte by byte, so slices
// encode as the whole does.
template <std::string (*Encode)(std::string_view)>
int push_encoded(lua_State* L) {
  const std::string_view text = check_text_arg(L, 1);
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  for (std::size_t at = 0; at < text.size(); at += kSliceBytes) {
    raise_pending_interrupt(L);
    const std::string piece = Encode(text.substr(at, kSliceBytes));
    luaL_addlstring(&buffer, piece.data(), piece.size());
  }
  luaL_pushresult(&buffer);
  return 1;
}

}  // namespace

std::string path_url_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      append_percent(out, c);
    }
  }
  return out;
}

int api_result(lua_State* L) {
  check_table_arg(L, 1);
  lua_settop(L, 1);
  return 1;
}

int api_results(lua_State* L) {
  check_table_arg(L, 1);
  lua_createtable(L, 0, 1);
  lua_pushvalue(L, 1);
  lua_setfield(L, -2, "items");
  return 1;
}

int api_action(lua_State* L) {
  const std::string_view id = check_text_arg(L, 1);
  lua_settop(L, 2);
  lua_createtable(L, 0, 2);
  lua_pushlstring(L, id.data(), id.size());
  lua_setfield(L, -2, "id");
  if (!lua_isnoneornil(L, 2)) {
    lua_pushvalue(L, 2);
    lua_setfield(L, -2, "icon");
  }
  return 1;
}

int api_url_encode(lua_State* L) { return push_encoded<&dynamic::form_encode>(L); }

int api_url_encode_path(lua_State* L) { return push_encoded<&path_url_encode>(L); }

void push_fuzzy_matcher_state(lua_State* L) {
  void* memory = lua_newuserdatauv(L, sizeof(FuzzyMatcherState), 0);
  new (memory) FuzzyMatcherState();
  if (luaL_newmetatable(L, kFuzzyStateName)) {
    lua_pushcfunction(L, &destroy_fuzzy_state);
    lua_setfield(L, -2, "__gc");
    seal_metatable(L, -1);
  }
  lua_setmetatable(L, -2);
}

int api_fuzzy_match(lua_State* L) {
  const std::string_view text = check_text_arg(L, 1);
  const std::string_view query = check_text_arg(L, 2);
  const FuzzyLock lock(L);
  const bool matched = is_blank(L, query) || holds_in_order(L, text, query);
  lua_pushboolean(L, matched);
  return 1;
}

int api_fuzzy_filter(lua_State* L) {
  check_table_arg(L, 1);
  const std::string_view query = check_text_arg(L, 2);
  if (query.size() > kMaxFuzzyQueryBytes) raise_message(L, "fuzzy query is too long");
  if (lua_rawlen(L, 1) > kMaxFuzzyCandidates) raise_message(L, "too many fuzzy candidates");
  lua_settop(L, 2);
  lua_newtable(L);
  const FuzzyLock lock(L);
  FuzzyMatcherState& state = lock.state();
  try {
    engine::FuzzyMatcher::fill_buffer(query, state.query);
  } catch (const std::exception&) {
    state.failed = true;
  }
  if (state.failed) raise_message(L, "fuzzy matcher is unavailable");
  const char* failure = filter_candidates(L, state, is_blank(state.query));
  if (failure != nullptr) raise_message(L, failure);
  lua_settop(L, 3);
  return 1;
}

}  // namespace vemra::plugin
