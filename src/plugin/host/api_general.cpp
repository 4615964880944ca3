#include "plugin/host/api_general_p.h"

#include <atomic>
#include <new>
#include <string>

#include "core/engine/fuzzy_matcher.h"
#include "plugin/host/api_common_p.h"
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

// One per Lua state. The busy flag stands for the lock: calls into one state never overlap, so
// finding it set means an earlier call was torn out of the matcher (a Lua memory error) and
// the state is unusable from then on.
struct FuzzyMatcherState {
  engine::FuzzyMatcher matcher;
  std::u32string text;
  std::u32string query;
  std::atomic<bool> busy{false};
};

int destroy_fuzzy_state(lua_State* L) {
  static_cast<FuzzyMatcherState*>(luaL_checkudata(L, 1, kFuzzyStateName))->~FuzzyMatcherState();
  return 0;
}

FuzzyMatcherState& lock_fuzzy_state(lua_State* L) {
  auto* state = static_cast<FuzzyMatcherState*>(lua_touserdata(L, lua_upvalueindex(1)));
  if (state == nullptr || state->busy.exchange(true)) raise_message(L, "fuzzy matcher is unavailable");
  return *state;
}

// Unicode White_Space, the characters a blank query is made of.
bool is_blank(const std::u32string& text) {
  for (char32_t c : text) {
    if (!is_white_space(c)) return false;
  }
  return true;
}

bool matches(FuzzyMatcherState& state, std::string_view text) {
  engine::FuzzyMatcher::fill_buffer(text, state.text);
  return state.matcher.fuzzy_match(state.text, state.query).has_value();
}

// The test of one string candidate or field; a message on failure.
const char* check_fuzzy_candidate_text(lua_State* L, int index, FuzzyMatcherState& state, bool& matched) {
  std::size_t len = 0;
  const char* s = lua_tolstring(L, index, &len);
  const std::string_view text(s, len);
  if (!is_valid_utf8(text)) return "fuzzy candidate text is not valid UTF-8";
  if (text.size() > kMaxFuzzyCandidateBytes) return "fuzzy candidate text is too long";
  matched = matches(state, text);
  return nullptr;
}

// Appends the positions of the matching candidates (table at 1) to the table on top.
const char* filter_candidates(lua_State* L, FuzzyMatcherState& state, bool blank_query) {
  const int result = lua_gettop(L);
  lua_Integer found = 0;
  for (lua_Integer i = 1;; ++i) {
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

template <std::string (*Encode)(std::string_view)>
int push_encoded(lua_State* L) {
  const std::string_view text = check_text_arg(L, 1);
  return run_scripting_body(L, [&]() -> Result<int> {
    const std::string encoded = Encode(text);
    lua_pushlstring(L, encoded.data(), encoded.size());
    return 1;
  });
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
  FuzzyMatcherState& state = lock_fuzzy_state(L);
  engine::FuzzyMatcher::fill_buffer(query, state.query);
  const bool matched = is_blank(state.query) || matches(state, text);
  state.busy = false;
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
  FuzzyMatcherState& state = lock_fuzzy_state(L);
  engine::FuzzyMatcher::fill_buffer(query, state.query);
  const char* failure = filter_candidates(L, state, is_blank(state.query));
  state.busy = false;
  if (failure != nullptr) raise_message(L, failure);
  lua_settop(L, 3);
  return 1;
}

}  // namespace vemra::plugin
