// Scripting functions without a permission: the reply record builders, the two URL encoders
// and fuzzy matching over a plugin's own candidates.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct lua_State;

namespace vemra::plugin {

inline constexpr std::size_t kMaxFuzzyQueryBytes = 4096;
inline constexpr std::size_t kMaxFuzzyCandidates = 20000;
inline constexpr std::size_t kMaxFuzzyCandidateFields = 8;
inline constexpr std::size_t kMaxFuzzyCandidateBytes = 4096;

// Percent-encoding of everything outside RFC 3986's unreserved set; a blank is "%20".
std::string path_url_encode(std::string_view text);

int api_result(lua_State* L);
int api_results(lua_State* L);
int api_action(lua_State* L);
int api_url_encode(lua_State* L);
int api_url_encode_path(lua_State* L);

// Pushes the one matcher state that `fuzzy_match` and `fuzzy_filter` share; each is created
// as a closure over it (one upvalue).
void push_fuzzy_matcher_state(lua_State* L);
int api_fuzzy_match(lua_State* L);
int api_fuzzy_filter(lua_State* L);

}  // namespace vemra::plugin
