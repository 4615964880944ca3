#include "plugin/host/plugin_memory_p.h"

#include <algorithm>
#include <cstdlib>

#include <lua.hpp>

#include "plugin/host/query_interrupt_p.h"

namespace vemra::plugin {
namespace {

// Growth from this size on reads the clock at once (a C function may make few, large blocks).
constexpr std::size_t kClockedAllocationBytes = 4096;

std::size_t whole_steps(std::size_t bytes) {
  return (bytes + kSharedMemoryStep - 1) / kSharedMemoryStep * kSharedMemoryStep;
}

// Reserves enough of the shared total for the state to hold `needed` bytes; false when that
// would take all plugins past their bound. Growth within the state's floor may use the whole
// bound, growth past it stops kFloorsShare short, so that however much greedy plugins took a
// plugin of a normal size still finds room. Outside the host's protected calls (where
// `refuse_when_interrupted` is off) a refusal would be a panic, so there the floor is not refused:
// the host's own pushes are small, and every plugin instruction runs inside one.
bool reserve_shared(PluginMemory& memory, std::size_t needed) {
  if (!memory.all_used || needed <= memory.reserved) return true;
  const std::size_t more = whole_steps(needed - memory.reserved);
  const bool within_floor = needed <= kPluginMemoryFloor;
  if (within_floor && !memory.refuse_when_interrupted) {
    memory.all_used->fetch_add(more, std::memory_order_relaxed);
  } else {
    const std::size_t bound =
        within_floor ? memory.all_limit : memory.all_limit - std::min(memory.all_limit, kFloorsShare);
    std::size_t total = memory.all_used->load(std::memory_order_relaxed);
    do {
      if (more > bound || total > bound - more) return false;
    } while (!memory.all_used->compare_exchange_weak(total, total + more, std::memory_order_relaxed));
  }
  memory.reserved += more;
  return true;
}

// Gives back whole steps once more than two lie unused, so a state that grows and shrinks around
// one size does not touch the shared total each time.
void release_shared(PluginMemory& memory) {
  if (!memory.all_used || memory.reserved - memory.used <= 2 * kSharedMemoryStep) return;
  const std::size_t keep = whole_steps(memory.used) + kSharedMemoryStep;
  memory.all_used->fetch_sub(memory.reserved - keep, std::memory_order_relaxed);
  memory.reserved = keep;
}

// Only a state whose hook is the query hook: the hook raises the pending interrupt.
void arm_hook_at_next_instruction(lua_State* L) {
  if (L != nullptr && lua_gethook(L) == &plugin_query_hook && lua_gethookcount(L) != 1) {
    lua_sethook(L, plugin_query_hook, LUA_MASKCOUNT, 1);
  }
}

}  // namespace

PluginMemory::~PluginMemory() {
  if (all_used) all_used->fetch_sub(reserved, std::memory_order_relaxed);
}

void* bounded_alloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
  auto* memory = static_cast<PluginMemory*>(ud);
  const std::size_t old = ptr != nullptr ? osize : 0;  // without a block, osize names a type
  if (nsize == 0) {
    std::free(ptr);
    memory->used -= old;
    release_shared(*memory);
    return nullptr;
  }
  if (nsize > old) {
    if (nsize - old > memory->limit - memory->used) return nullptr;
    if (memory->refuse_when_interrupted) {
      // The clock is read for every large block and every 64th small one.
      const bool large = nsize - old >= kClockedAllocationBytes;
      const bool read_clock = large || ++memory->small_allocations % 64 == 0;
      if (plugin_interrupt_pending(memory->ending, read_clock)) {
        arm_hook_at_next_instruction(memory->refusing_for);
        return nullptr;
      }
    }
    if (!reserve_shared(*memory, memory->used - old + nsize)) return nullptr;
  }
  void* grown = std::realloc(ptr, nsize);
  if (grown == nullptr) return nullptr;
  memory->used = memory->used - old + nsize;
  if (nsize < old) release_shared(*memory);
  return grown;
}

ScopedGrowthRefusal::ScopedGrowthRefusal(lua_State* L, bool refuse) {
  void* ud = nullptr;
  if (lua_getallocf(L, &ud) != &bounded_alloc) return;
  memory_ = static_cast<PluginMemory*>(ud);
  before_ = memory_->refuse_when_interrupted;
  before_thread_ = memory_->refusing_for;
  memory_->refuse_when_interrupted = refuse;
  memory_->refusing_for = L;
}

ScopedGrowthRefusal::~ScopedGrowthRefusal() {
  if (memory_ == nullptr) return;
  memory_->refuse_when_interrupted = before_;
  memory_->refusing_for = before_thread_;
}

}  // namespace vemra::plugin
