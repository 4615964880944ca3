#include "plugin/host/plugin_memory_p.h"

#include <cstdlib>

#include <lua.hpp>

#include "plugin/host/query_interrupt_p.h"

namespace vemra::plugin {
namespace {

// Growth from this size on reads the clock at once (a C function may make few, large blocks).
constexpr std::size_t kClockedAllocationBytes = 4096;

}  // namespace

void* bounded_alloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
  auto* memory = static_cast<PluginMemory*>(ud);
  const std::size_t old = ptr != nullptr ? osize : 0;  // without a block, osize names a type
  if (nsize == 0) {
    std::free(ptr);
    memory->used -= old;
    return nullptr;
  }
  if (nsize > old) {
    if (nsize - old > memory->limit - memory->used) return nullptr;
    if (memory->refuse_when_interrupted) {
      // The clock is read for every large block and every 64th small one.
      const bool large = nsize - old >= kClockedAllocationBytes;
      const bool read_clock = large || ++memory->small_allocations % 64 == 0;
      if (plugin_interrupt_pending(memory->ending, read_clock)) return nullptr;
    }
  }
  void* grown = std::realloc(ptr, nsize);
  if (grown == nullptr) return nullptr;
  memory->used = memory->used - old + nsize;
  return grown;
}

ScopedGrowthRefusal::ScopedGrowthRefusal(lua_State* L, bool refuse) {
  void* ud = nullptr;
  if (lua_getallocf(L, &ud) != &bounded_alloc) return;
  memory_ = static_cast<PluginMemory*>(ud);
  before_ = memory_->refuse_when_interrupted;
  memory_->refuse_when_interrupted = refuse;
}

ScopedGrowthRefusal::~ScopedGrowthRefusal() {
  if (memory_ != nullptr) memory_->refuse_when_interrupted = before_;
}

}  // namespace vemra::plugin
