#include "platform/known_folders.h"
#include "plugin/host/plugin_vm.h"

#include <cstdlib>
#include <cerrno>
#include <algorithm>
#include <exception>
#include <system_error>

#include <lua.hpp>

#include "plugin/host/api_common_p.h"
#include "plugin/host/query_interrupt_p.h"
#include "plugin/host/scripting_p.h"
#include "plugin/plugin_reply.h"
#include "plugin/protocol.h"
#include "plugin/protocol_bounds_p.h"
#include "utils/bounded_read.h"
#include "utils/error_stream.h"
#include "utils/errors.h"
#include "utils/file_access.h"
#include "utils/json/writer.h"
#include "utils/native_path.h"
#include "utils/utf8.h"

namespace vemra::plugin {
namespace {

// Runs `f(L)` as a protected call, so that a Lua error raised inside (out of memory, a raising
// metamethod) comes back as an error value. `f` must keep no object with a destructor alive
// across a call that may raise, since Lua unwinds with longjmp.
template <class F>
Status protected_call(lua_State* L, F& f, int nresults) {
  struct Thunk {
    static int run(lua_State* L) {
      auto* fn = static_cast<F*>(lua_touserdata(L, 1));
      lua_remove(L, 1);
      return (*fn)(L);
    }
  };
  if (!lua_checkstack(L, 2)) return Error("Lua stack overflow");
  lua_pushcfunction(L, &Thunk::run);
  lua_pushlightuserdata(L, &f);
  if (lua_pcall(L, 1, nresults, 0) != LUA_OK) {
    Error error(lua_error_text(L, -1));
    lua_pop(L, 1);
    return error;
  }
  return {};
}

std::string handler_global(std::string_view event) { return "__vemra_" + std::string(event); }

int refuse_loadlib(lua_State* L) { return luaL_error(L, "package.loadlib is disabled in safe mode"); }

int refuse_native_searcher(lua_State* L) {
  lua_pushstring(L, "\n\tcan't load C modules in safe mode");
  return 1;
}

// The allocator of plugin states: growth past the state's bound fails, which Lua reports as
// "not enough memory" to the allocating call. Shrinking never fails, as Lua requires.
void* bounded_alloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
  auto* memory = static_cast<PluginMemory*>(ud);
  const std::size_t old = ptr != nullptr ? osize : 0;  // without a block, osize names a type
  if (nsize == 0) {
    std::free(ptr);
    memory->used -= old;
    return nullptr;
  }
  if (nsize > old && nsize - old > memory->limit - memory->used) return nullptr;
  void* grown = std::realloc(ptr, nsize);
  if (grown == nullptr) return nullptr;
  memory->used = memory->used - old + nsize;
  return grown;
}

int report_panic(lua_State* L) {
  write_error_line("[plugin] Lua panic: " + lua_error_text(L, -1) + "\n");
  return 0;
}

// `load` of text chunks only: a binary chunk can break the virtual machine's invariants.
int load_text_only(lua_State* L) {
  if (lua_gettop(L) < 3) lua_settop(L, 3);
  lua_pushliteral(L, "t");
  lua_replace(L, 3);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// `setmetatable` without finalizers: Lua runs __gc with hooks off, so a looping finalizer could
// not be stopped (and would hold the program's exit).
int setmetatable_without_gc(lua_State* L) {
  if (lua_type(L, 2) == LUA_TTABLE) {
    lua_pushliteral(L, "__gc");
    if (lua_rawget(L, 2) != LUA_TNIL) return luaL_error(L, "__gc metamethods are not available to plugins");
    lua_pop(L, 1);
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  return 1;
}

// The module searcher of plugins: "<plugin folder>/<name>.lua", then
// "<plugin folder>/<name>/init.lua", fixed when the state starts, whatever `package.path` says
// later. Upvalue 1 is the plugin folder.
int plugin_module_searcher(lua_State* L) {
  const std::string_view name = check_text_arg(L, 1);
  const std::string_view folder = lua_tostring(L, lua_upvalueindex(1));
  return run_scripting_body(L, [&]() -> Result<int> {
    std::string relative(name);
    std::replace(relative.begin(), relative.end(), '.', '/');
    std::string tried;
    for (const char* pattern : {"/?.lua", "/?/init.lua"}) {
      std::string candidate = std::string(folder) + pattern;
      candidate.replace(candidate.find('?'), 1, relative);
      const auto facts = file_facts(path_from_utf8(candidate));
      if (!facts.ok() || !*facts) {
        tried += "\n\tno file '" + candidate + "'";
        continue;
      }
      VEMRA_TRY_ASSIGN(const std::string source,
                       read_plugin_file(candidate, std::string(folder), "plugin module", kEntryPointByteLimit));
      const std::string chunk_name = "@" + candidate;
      if (luaL_loadbufferx(L, source.data(), source.size(), chunk_name.c_str(), "t") != LUA_OK) {
        Error error("error loading module '" + std::string(name) + "' from file '" + candidate + "':\n\t" +
                    lua_error_text(L, -1));
        lua_pop(L, 1);
        return error;
      }
      lua_pushlstring(L, candidate.data(), candidate.size());
      return 2;
    }
    lua_pushlstring(L, tried.data(), tried.size());
    return 1;
  });
}

// Puts f in place of table[field], with the original as its upvalue.
void replace_with_closure(lua_State* L, int table, const char* field, lua_CFunction f) {
  table = lua_absindex(L, table);
  lua_getfield(L, table, field);
  lua_pushcclosure(L, f, 1);
  lua_setfield(L, table, field);
}

// Standard libraries without io and debug, `os` for time only, and a package library that
// loads Lua files from the plugin folder only.
void open_plugin_libraries(lua_State* L, const std::string& folder) {
  static const luaL_Reg libs[] = {
      {LUA_GNAME, luaopen_base},         {LUA_COLIBNAME, luaopen_coroutine}, {LUA_TABLIBNAME, luaopen_table},
      {LUA_OSLIBNAME, luaopen_os},       {LUA_STRLIBNAME, luaopen_string},   {LUA_UTF8LIBNAME, luaopen_utf8},
      {LUA_MATHLIBNAME, luaopen_math},   {LUA_LOADLIBNAME, luaopen_package},
  };
  for (const luaL_Reg& lib : libs) {
    luaL_requiref(L, lib.name, lib.func, 1);
    lua_pop(L, 1);
  }

  lua_pushglobaltable(L);
  for (const char* name : {"dofile", "loadfile"}) {
    lua_pushnil(L);
    lua_setfield(L, -2, name);
  }
  replace_with_closure(L, -1, "load", load_text_only);
  replace_with_closure(L, -1, "setmetatable", setmetatable_without_gc);
  lua_pop(L, 1);

  // Cleared in place: package.loaded.os is the same table.
  lua_getglobal(L, LUA_OSLIBNAME);
  for (const char* name : {"execute", "exit", "getenv", "remove", "rename", "setlocale", "tmpname"}) {
    lua_pushnil(L);
    lua_setfield(L, -2, name);
  }
  lua_pop(L, 1);

  lua_getglobal(L, LUA_LOADLIBNAME);
  lua_pushcfunction(L, refuse_loadlib);
  lua_setfield(L, -2, "loadlib");
  lua_pushnil(L);
  lua_setfield(L, -2, "searchpath");  // it opens any path it is given
  const std::string path = folder + "/?.lua;" + folder + "/?/init.lua";
  lua_pushlstring(L, path.data(), path.size());
  lua_setfield(L, -2, "path");
  lua_pushliteral(L, "");
  lua_setfield(L, -2, "cpath");
  lua_getfield(L, -1, "searchers");
  lua_pushlstring(L, folder.data(), folder.size());
  lua_pushcclosure(L, plugin_module_searcher, 1);
  lua_rawseti(L, -2, 2);
  lua_pushcfunction(L, refuse_native_searcher);
  lua_rawseti(L, -2, 3);
  lua_pushnil(L);
  lua_rawseti(L, -2, 4);
  lua_pop(L, 2);

  install_coroutine_interrupt_guards(L);
}

std::string hex_name(std::string_view id) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(id.size() * 2);
  for (unsigned char c : id) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
  }
  return out;
}

std::optional<std::filesystem::path> portable_dir() {
  return env_path("VEMRA_PORTABLE_DIR");  // set to any value, the empty one included
}

}  // namespace

Result<std::string> read_regular_file_limited(const std::filesystem::path& path, std::size_t limit) {
  return read_file_limited(path, limit);
}

Result<std::string> read_plugin_file(const std::filesystem::path& path, const std::filesystem::path& plugin_dir,
                                     std::string_view what, std::size_t limit) {
  const std::string shown = path.string();
  const std::string kind(what);
  auto resolved = resolved_path(path);
  auto folder = resolved_path(plugin_dir);
  if (!resolved.ok()) return std::move(resolved).error().context("read " + kind + " metadata " + shown);
  if (!folder.ok()) return std::move(folder).error().context("read " + kind + " metadata " + shown);
  const auto outside = [&] { return Error(kind + " " + shown + " is outside the plugin folder"); };
  if (!is_below_folder(*resolved, *folder)) return outside();
  auto file = open_for_reading(*resolved);
  if (!file.ok()) return std::move(file).error().context("open " + kind + " " + shown);
  // The open file's own path: a link changed since the check above cannot lead out.
  if (!is_below_folder(file->resolved(), *folder)) return outside();
  if (file->facts().kind != FileKind::Regular) return Error(kind + " " + shown + " is not a regular file");
  if (file->facts().size > limit) return Error(kind + " " + shown + " exceeds " + std::to_string(limit) + " bytes");
  return std::move(*file).read_limited(limit);
}

std::string lua_error_text(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER) {
    std::size_t len = 0;
    const char* s = lua_tolstring(L, index, &len);
    return std::string(s, len);
  }
  return std::string("(error object is a ") + luaL_typename(L, index) + " value)";
}

// ---- the state and its lock ----

PluginVm::PluginVm(lua_State* L, std::unique_ptr<PluginRuntimeContext> context, std::unique_ptr<PluginMemory> memory)
    : context_(std::move(context)), memory_(std::move(memory)), L_(L) {}

PluginVm::~PluginVm() {
  if (L_ != nullptr) lua_close(L_);
}

PluginVmGuard::PluginVmGuard(PluginVmCell& cell, std::unique_lock<std::mutex> lock)
    : cell_(&cell), lock_(std::move(lock)), exceptions_at_start_(std::uncaught_exceptions()) {}

PluginVmGuard::PluginVmGuard(PluginVmGuard&& other) noexcept
    : cell_(other.cell_), lock_(std::move(other.lock_)), exceptions_at_start_(other.exceptions_at_start_) {
  other.cell_ = nullptr;
}

PluginVmGuard::~PluginVmGuard() {
  // A holder that leaves by an exception may have left the state half-changed.
  if (cell_ != nullptr && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_start_) {
    cell_->poisoned_ = true;
  }
}

lua_State* PluginVmGuard::state() const { return cell_->vm_->state(); }
PluginVm& PluginVmGuard::vm() const { return *cell_->vm_; }
void PluginVmGuard::poison() {
  if (cell_ != nullptr) cell_->poisoned_ = true;
}

Error PluginVmCell::poisoned_error() { return errors::plugin_vm_lock_poisoned(); }

Result<PluginVmGuard> PluginVmCell::lock() {
  std::unique_lock lock(mutex_);
  if (poisoned_) return poisoned_error();
  return PluginVmGuard(*this, std::move(lock));
}

Result<std::optional<PluginVmGuard>> PluginVmCell::try_lock() {
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return std::optional<PluginVmGuard>();
  if (poisoned_) return poisoned_error();
  return std::optional<PluginVmGuard>(PluginVmGuard(*this, std::move(lock)));
}

// ---- storage folders ----

std::filesystem::path plugin_storage_root() {
  if (const auto portable = portable_dir()) return *portable / "data" / "plugin-data";
  if (auto local = platform::local_app_data_dir()) return *local / "Vemra" / "plugin-data";
  return "plugin-data";
}

std::filesystem::path plugin_storage_dir(std::string_view plugin_id) {
  return plugin_storage_root() / hex_name(plugin_id);
}

std::optional<std::filesystem::path> legacy_plugin_storage_dir(const std::filesystem::path& storage_dir) {
  const std::filesystem::path name = storage_dir.filename();
  if (const auto portable = portable_dir()) {
    return *portable / "data" / "Zarvo" / "plugin-data" / name;
  }
  if (auto local = platform::local_app_data_dir()) return *local / "Zarvo" / "plugin-data" / name;
  return std::nullopt;
}

bool manifest_has_permission(const std::vector<std::string>& permissions, std::string_view name) {
  const auto wanted = parse_plugin_permission(name);
  if (!wanted) return false;
  for (const std::string& entry : permissions) {
    if (parse_plugin_permission(entry) == wanted) return true;
  }
  return false;
}

// ---- handlers ----

Result<bool> has_plugin_handler(lua_State* L, std::string_view event) {
  const std::string name = handler_global(event);
  const int top = lua_gettop(L);
  auto read = [&name](lua_State* S) {
    lua_getglobal(S, name.c_str());
    return 1;
  };
  VEMRA_TRY(protected_call(L, read, 1));
  const bool present = !lua_isnil(L, -1);
  lua_settop(L, top);
  return present;
}

Result<std::string> call_plugin_handler(lua_State* L, std::string_view event, const json::Value& request,
                                        const std::optional<std::string>& item_id,
                                        const std::optional<std::string>& action_id) {
  const int top = lua_gettop(L);
  struct Restore {
    lua_State* L;
    int top;
    ~Restore() { lua_settop(L, top); }
  } restore{L, top};

  const std::string name = handler_global(event);
  auto read = [&name](lua_State* S) {
    lua_getglobal(S, name.c_str());
    return 1;
  };
  const Error not_registered("plugin does not register " + std::string(event) + " handler");
  if (Status read_status = protected_call(L, read, 1); !read_status.ok()) {
    return Error(not_registered.message(), std::move(read_status).error());
  }
  if (lua_type(L, -1) != LUA_TFUNCTION) {
    return Error(not_registered.message(),
                 Error(std::string("error converting Lua ") + luaL_typename(L, -1) + " to function"));
  }

  // Arguments after the handler: the context table and what the event takes before it.
  const json::Value* request_ptr = &request;
  const char* query_text = "";
  std::size_t query_len = 0;
  if (const json::Value* q = request.find("query"); q != nullptr && q->is_string()) {
    query_text = q->as_string().data();
    query_len = q->as_string().size();
  }
  int nargs = 0;
  enum class Shape { ItemActionContext, ItemContext, QueryContext, Context } shape = Shape::Context;
  if (item_id && action_id) {
    shape = Shape::ItemActionContext;
  } else if (item_id && event == "detail") {
    shape = Shape::ItemContext;
  } else if (event == "query") {
    shape = Shape::QueryContext;
  }
  auto push_args = [&](lua_State* S) {
    int pushed = 0;
    switch (shape) {
      case Shape::ItemActionContext:
        lua_pushlstring(S, item_id->data(), item_id->size());
        lua_pushlstring(S, action_id->data(), action_id->size());
        pushed = 2;
        break;
      case Shape::ItemContext:
        lua_pushlstring(S, item_id->data(), item_id->size());
        pushed = 1;
        break;
      case Shape::QueryContext:
        lua_pushlstring(S, query_text, query_len);
        pushed = 1;
        break;
      case Shape::Context:
        break;
    }
    json_to_lua_value(S, *request_ptr);
    return pushed + 1;
  };
  switch (shape) {
    case Shape::ItemActionContext: nargs = 3; break;
    case Shape::ItemContext:
    case Shape::QueryContext: nargs = 2; break;
    case Shape::Context: nargs = 1; break;
  }
  VEMRA_TRY(protected_call(L, push_args, nargs));

  if (lua_pcall(L, nargs, 1, 0) != LUA_OK) return Error(lua_error_text(L, -1));

  json::Value reply = json::Value(json::Value::Object());
  if (!lua_isnil(L, -1)) {
    VEMRA_TRY(validate_callback_value(L, -1));
    VEMRA_TRY_ASSIGN(reply, lua_value_to_json(L, -1));
  }
  std::string text = json::value_to_compact(reply);
  VEMRA_TRY(check_handler_result_size(event, text.size()));
  VEMRA_TRY(validate_plugin_json(reply));
  return text;
}

// ---- start ----

Result<std::unique_ptr<PluginVm>> start_plugin_vm(const std::filesystem::path& plugin_dir,
                                                  const PluginManifest& manifest, std::string_view locale,
                                                  const json::Value& preferences,
                                                  std::shared_ptr<const PluginServices> services) {
  VEMRA_TRY_ASSIGN(const std::string source, read_plugin_file(plugin_dir / manifest.entry_point, plugin_dir,
                                                              "plugin entry point", kEntryPointByteLimit));
  if (!is_valid_utf8(source)) return Error("invalid utf-8 sequence").context("plugin entry point is not UTF-8");
  std::error_code ec;
  const std::string folder = std::filesystem::canonical(plugin_dir, ec).string();
  if (ec) return Error::from_errno(ec.value()).context("read plugin folder " + plugin_dir.string());

  auto context = std::make_unique<PluginRuntimeContext>();
  context->plugin_id = manifest.id;
  context->plugin_dir = plugin_dir;
  context->storage_dir = plugin_storage_dir(manifest.id);
  context->locale = std::string(locale);
  context->fallback_locale = manifest.default_locale;
  context->services = services ? std::move(services) : std::make_shared<const PluginServices>();

  auto memory = std::make_unique<PluginMemory>();
  lua_State* L = lua_newstate(bounded_alloc, memory.get());
  if (L == nullptr) return Error("create Lua state: not enough memory");
  lua_atpanic(L, report_panic);
  install_plugin_query_hook(L);
  auto vm = std::make_unique<PluginVm>(L, std::move(context), std::move(memory));
  PluginRuntimeContext& ctx = vm->context();

  VEMRA_TRY(validate_plugin_json(preferences));

  for (std::size_t i = 0; i < std::size(kPluginPermissionNames); ++i) {
    ctx.permissions[i] = manifest_has_permission(manifest.permissions, kPluginPermissionNames[i]);
  }
  ctx.legacy_storage_dir = legacy_plugin_storage_dir(ctx.storage_dir);
  install_runtime_context(L, &ctx);

  auto build = [&ctx, &preferences, &folder](lua_State* S) {
    open_plugin_libraries(S, folder);
    install_scripting_interface(S);
    lua_pushlstring(S, ctx.locale.data(), ctx.locale.size());
    lua_setglobal(S, "__vemra_locale");
    lua_pushlstring(S, ctx.fallback_locale.data(), ctx.fallback_locale.size());
    lua_setglobal(S, "__vemra_fallback_locale");
    json_to_lua_value(S, preferences);
    lua_setglobal(S, "__vemra_preferences");
    return 0;
  };
  VEMRA_TRY(protected_call(L, build, 0));

  // The chunk and "initialize" run within the start budget: start-up never waits for a plugin.
  ScopedStartBudget budget;
  struct RestoreHook {
    lua_State* L;
    ~RestoreHook() { install_plugin_query_hook(L); }
  } restore_hook{L};
  if (luaL_loadbufferx(L, source.data(), source.size(), manifest.entry_point.c_str(), "t") != LUA_OK ||
      lua_pcall(L, 0, 0, 0) != LUA_OK) {
    Error error(lua_error_text(L, -1));
    lua_pop(L, 1);
    return error;
  }

  InitializeRequest init;
  init.request_id = next_request_id(method_info(PluginMethod::Initialize).id_prefix);
  init.locale = std::string(locale);
  init.fallback_locale = manifest.default_locale;
  if (preferences.is_object()) {
    for (const auto& [key, value] : preferences.as_object()) init.preferences.emplace(key, value);
  }
  const json::Value request = request_value(init);
  VEMRA_TRY_ASSIGN(const bool has_initialize, has_plugin_handler(L, "initialize"));
  if (!has_initialize) return vm;
  VEMRA_TRY_ASSIGN(const std::string reply, call_plugin_handler(L, "initialize", request));
  VEMRA_TRY(decode_plugin_envelope(reply, init.request_id));
  return vm;
}

}  // namespace vemra::plugin
