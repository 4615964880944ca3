// What the single-file launcher carries after its own program image: named items (the
// application, its runtime libraries, the plugin bundle) and the build id, found through a
// trailer at the very end of the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "utils/result.h"

namespace vemra::launcher {

inline constexpr std::string_view kPayloadMagic = "VEMRAPL1";
inline constexpr const char* kInnerItem = "vemra-inner";
inline constexpr const char* kBundleItem = "plugins.bundle";

struct PayloadItem {
  std::string name;
  std::string data;
  bool operator==(const PayloadItem&) const = default;
};

struct Payload {
  std::string build_id;
  std::vector<PayloadItem> items;  // in carried order
};

// The first 16 hexadecimal digits of the SHA-256 of the carried application.
std::string build_id_of(std::string_view application);

// `stub` followed by the items, their table, the build id and the trailer.
std::string append_payload(std::string stub, const Payload& payload);

// Where a carried item lies in the launcher file.
struct CarriedItem {
  std::string name;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  bool operator==(const CarriedItem&) const = default;
};

struct CarriedPayload {
  std::string build_id;
  std::vector<CarriedItem> items;  // in carried order
  const CarriedItem* find(std::string_view name) const;
};

// The table of what a launcher file carries; the items are read only when needed, so a start
// whose runtime folder is complete reads a few bytes.
Result<CarriedPayload> read_payload_table(const std::filesystem::path& launcher);
Result<std::string> read_carried_item(const std::filesystem::path& launcher, const CarriedItem& item);

}  // namespace vemra::launcher
