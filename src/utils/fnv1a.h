// FNV-1a with 64 bits: the hash inside stored ids (remembered searches, launch-entry rows) and
// discovery's path fingerprints. What is stored depends on its exact values, so it is written
// once, here.
#pragma once

#include <cstdint>
#include <string_view>

namespace vemra {

inline constexpr std::uint64_t kFnv1aOffsetBasis = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t kFnv1aPrime = 0x100000001b3ULL;

constexpr std::uint64_t fnv1a_add(std::uint64_t hash, unsigned char byte) { return (hash ^ byte) * kFnv1aPrime; }

constexpr std::uint64_t fnv1a_add(std::uint64_t hash, std::string_view bytes) {
  for (char c : bytes) hash = fnv1a_add(hash, static_cast<unsigned char>(c));
  return hash;
}

}  // namespace vemra
