#include "plugin/host/scripting.h"

#include <lua.hpp>

namespace vemra::plugin {

void install_scripting_interface(lua_State* L) {
  lua_createtable(L, 0, 24);
  lua_pushvalue(L, -1);
  lua_setglobal(L, "zarvo");
  lua_setglobal(L, "vemra");
}

}  // namespace vemra::plugin
