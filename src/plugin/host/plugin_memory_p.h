// The memory bound of a plugin's Lua state: its allocator, what it has allocated, and the rule
// that stops growth once the running call's interrupt is pending.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

struct lua_State;

namespace vemra::plugin {

// What a plugin's Lua state has allocated, kept by its allocator, and what stops its growth.
struct PluginMemory {
  std::size_t used = 0;
  std::size_t limit = 0;
  // Set while the host runs plugin code: once an interrupt of that call is pending (or the
  // program is ending), every allocation fails, so no single C function (string.rep, a table's
  // growth, a collection loop) outruns the interrupt that the hook can only raise between
  // instructions.
  bool refuse_when_interrupted = false;
  const std::atomic<bool>* ending = nullptr;
  // The Lua thread whose call the refusal guards. Its count hook is set to fire at the next
  // instruction at the first refusal: a handler that catches "not enough memory" in a loop would
  // otherwise make every allocation of its next 10,000 instructions run an emergency collection.
  lua_State* refusing_for = nullptr;
  unsigned small_allocations = 0;  // since the allocator last read the clock
  // What the states of all plugins hold together (null: no shared bound), and its bound. Each
  // state reserves whole steps of it ahead of its use, so most allocations touch only this state.
  std::shared_ptr<std::atomic<std::size_t>> all_used;
  std::size_t all_limit = 0;
  std::size_t reserved = 0;  // this state's reservation in `all_used`

  PluginMemory() = default;
  PluginMemory(const PluginMemory&) = delete;
  PluginMemory& operator=(const PluginMemory&) = delete;
  ~PluginMemory();
};

// A state's first bytes, its floor, may use the part of the shared bound that growth past the
// floor leaves: a plugin that keeps to a normal size still runs beside plugins that took all
// they could, and the bound holds however many plugins there are (the floor gives way at it).
inline constexpr std::size_t kPluginMemoryFloor = std::size_t{8} << 20;
inline constexpr std::size_t kFloorsShare = std::size_t{128} << 20;
// Each state holds up to three steps of the shared bound it does not use: small enough that
// hundreds of plugins do not spend the bound on them, large enough that growth touches the shared
// total rarely.
inline constexpr std::size_t kSharedMemoryStep = std::size_t{256} << 10;

// The allocator of plugin states; `ud` is the state's PluginMemory. Growth past the state's
// bound fails, and so does growth that would take all plugins together past theirs (past it less
// kFloorsShare, for a state beyond its floor), which Lua reports as "not enough memory" to the
// allocating call. Shrinking never fails, as Lua requires.
void* bounded_alloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize);

// While it lives, the allocator of a plugin state refuses growth once an interrupt of the
// running call is pending (`refuse`), or does not. Only around protected calls: outside one a
// refused allocation would be a panic. Does nothing for a state of another allocator.
class ScopedGrowthRefusal {
 public:
  ScopedGrowthRefusal(lua_State* L, bool refuse);
  ~ScopedGrowthRefusal();
  ScopedGrowthRefusal(const ScopedGrowthRefusal&) = delete;
  ScopedGrowthRefusal& operator=(const ScopedGrowthRefusal&) = delete;

 private:
  PluginMemory* memory_ = nullptr;
  bool before_ = false;
  lua_State* before_thread_ = nullptr;
};

}  // namespace vemra::plugin
