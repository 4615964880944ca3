#include "launcher/payload.h"

#include "launcher/launcher_system.h"
#include "launcher/little_endian.h"
#include "updates/sha256.h"

namespace vemra::launcher {
namespace {

// Trailer: u64 offset of the table, then the magic. Table: build id (16 bytes), u32 count, and
// per item u32 name length, name, u64 offset, u64 length.
constexpr std::size_t kTrailerBytes = 8 + 8;

Error damaged() { return Error(kDamagedPayload); }

}  // namespace

std::string build_id_of(std::string_view application) { return updates::sha256_hex(application).substr(0, 16); }

std::string append_payload(std::string out, const Payload& payload) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> places;
  for (const PayloadItem& item : payload.items) {
    places.emplace_back(out.size(), item.data.size());
    out += item.data;
  }
  const std::uint64_t table = out.size();
  out += payload.build_id;
  put_u32(out, static_cast<std::uint32_t>(payload.items.size()));
  for (std::size_t i = 0; i < payload.items.size(); ++i) {
    put_u32(out, static_cast<std::uint32_t>(payload.items[i].name.size()));
    out += payload.items[i].name;
    put_u64(out, places[i].first);
    put_u64(out, places[i].second);
  }
  put_u64(out, table);
  out += kPayloadMagic;
  return out;
}

const CarriedItem* CarriedPayload::find(std::string_view name) const {
  for (const CarriedItem& item : items) {
    if (item.name == name) return &item;
  }
  return nullptr;
}

Result<CarriedPayload> read_payload_table(const std::filesystem::path& launcher) {
  VEMRA_TRY_ASSIGN(CarrierFile file, CarrierFile::open(launcher));
  VEMRA_TRY_ASSIGN(const std::uint64_t size, file.size());
  if (size < kTrailerBytes) return damaged();
  VEMRA_TRY_ASSIGN(std::string trailer, file.read_at(size - kTrailerBytes, kTrailerBytes));
  if (std::string_view(trailer).substr(8) != kPayloadMagic) return damaged();
  const std::uint64_t table = get_le(std::string_view(trailer).substr(0, 8));
  if (table > size - kTrailerBytes) return damaged();
  VEMRA_TRY_ASSIGN(std::string t, file.read_at(table, size - kTrailerBytes - table));
  std::string_view rest = t;
  auto take = [&rest](std::uint64_t n) -> std::optional<std::string_view> {
    if (rest.size() < n) return std::nullopt;
    std::string_view part = rest.substr(0, n);
    rest.remove_prefix(n);
    return part;
  };
  CarriedPayload payload;
  auto id = take(16);
  auto count = take(4);
  if (!id || !count) return damaged();
  payload.build_id = std::string(*id);
  for (std::uint64_t i = 0, n = get_le(*count); i < n; ++i) {
    auto name_len = take(4);
    if (!name_len) return damaged();
    auto name = take(get_le(*name_len));
    auto offset = take(8);
    auto length = take(8);
    if (!name || !offset || !length) return damaged();
    CarriedItem item{std::string(*name), get_le(*offset), get_le(*length)};
    if (item.offset > table || item.length > table - item.offset) return damaged();
    payload.items.push_back(std::move(item));
  }
  return payload;
}

Result<std::string> read_carried_item(const std::filesystem::path& launcher, const CarriedItem& item) {
  VEMRA_TRY_ASSIGN(CarrierFile file, CarrierFile::open(launcher));
  return file.read_at(item.offset, item.length);
}

}  // namespace vemra::launcher
