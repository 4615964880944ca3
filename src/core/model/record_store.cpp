#include "core/model/record_store.h"

#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>

namespace vemra {
namespace {

enum Flag : std::uint8_t {
  kAllowFavorite = 1,
  kSourcesOwn = 2,    // sources is exactly {source}
  kSourcesEmpty = 4,  // sources is empty
  kWhole = 8,         // the record did not fit a row: it is kept whole
  kLaunchEntries = 16,
};

constexpr std::size_t kMaxListCount = std::numeric_limits<std::uint8_t>::max();

std::string_view native_bytes(const Path& path) {
  const auto& native = path.native();
  return {reinterpret_cast<const char*>(native.data()), native.size() * sizeof(native[0])};
}

Path path_from_bytes(std::string_view bytes) {
#if defined(_WIN32)
  std::wstring native(bytes.size() / sizeof(wchar_t), L'\0');
  std::memcpy(native.data(), bytes.data(), native.size() * sizeof(wchar_t));
  return Path(std::filesystem::path(std::move(native)));
#else
  return Path(std::string(bytes));
#endif
}

// AppSource's own equality ignores the text of the named kinds; the store keeps what it was given.
bool same_source(const AppSource& a, const AppSource& b) { return a.kind == b.kind && a.text == b.text; }

}  // namespace

RecordStore::RecordStore() = default;
RecordStore::~RecordStore() = default;
RecordStore::RecordStore(RecordStore&&) noexcept = default;
RecordStore& RecordStore::operator=(RecordStore&&) noexcept = default;

namespace {

enum Present : std::uint8_t { kDescription = 1, kAppUserModelId = 2, kPackageFamilyName = 4, kWorkingDirectory = 8 };

static_assert(std::variant_size_v<IconSpec::Value> == 7, "the icon kinds below follow the variant");

// The variant's position, its one text and its number.
struct IconParts {
  std::uint8_t kind = 0;  // 0: none, else 1 + the variant's position
  std::string_view text;
  std::int32_t index = 0;
};

IconParts icon_parts(const std::optional<IconSpec>& icon) {
  if (!icon) return {};
  const auto kind = static_cast<std::uint8_t>(icon->value.index() + 1);
  return std::visit(
      [&](const auto& v) -> IconParts {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, IconSpec::Calculator>) {
          return {kind, {}, 0};
        } else if constexpr (std::is_same_v<T, IconSpec::System>) {
          return {kind, native_bytes(v.get()), 0};
        } else if constexpr (std::is_same_v<T, IconSpec::SystemIndexed>) {
          return {kind, native_bytes(v.path), v.index};
        } else if constexpr (std::is_same_v<T, IconSpec::Named>) {
          return {kind, v.id, 0};
        } else if constexpr (std::is_same_v<T, IconSpec::Remote>) {
          return {kind, v.url, 0};
        } else {
          return {kind, native_bytes(v.path), 0};
        }
      },
      icon->value);
}

template <class T>
bool has_room(const std::vector<T>& v, std::size_t more) {
  return v.size() + more < std::numeric_limits<std::uint32_t>::max();
}

}  // namespace

void RecordStore::reserve(std::size_t records) { rows_.reserve(records); }

bool RecordStore::start_record(std::size_t bound) {
  if (bound > kChunkSize) return false;
  if (kChunkSize - used_ < bound) {
    if (chunks_.size() == kMaxChunks) return false;
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunkSize));
    used_ = 0;
  }
  record_start_ = used_;
  return true;
}

RecordStore::TextRef RecordStore::put(std::string_view t) {
  if (t.empty()) return {};
  char* chunk = chunks_.back().get();
  const std::string_view written(chunk + record_start_, used_ - record_start_);
  const auto base = static_cast<std::uint32_t>((chunks_.size() - 1) << kChunkBits);
  const std::size_t at = written.find(t);
  if (at != std::string_view::npos) {
    return {base + static_cast<std::uint32_t>(record_start_ + at), static_cast<std::uint32_t>(t.size())};
  }
  std::memcpy(chunk + used_, t.data(), t.size());
  const TextRef ref{base + static_cast<std::uint32_t>(used_), static_cast<std::uint32_t>(t.size())};
  used_ += t.size();
  return ref;
}

bool RecordStore::source_position(const AppSource& source, std::uint16_t& position) {
  for (std::size_t s = 0; s < sources_.size(); ++s) {
    if (same_source(sources_[s], source)) {
      position = static_cast<std::uint16_t>(s);
      return true;
    }
  }
  if (sources_.size() > std::numeric_limits<std::uint16_t>::max()) return false;
  position = static_cast<std::uint16_t>(sources_.size());
  sources_.push_back(source);
  return true;
}

bool RecordStore::put_icon(const std::optional<IconSpec>& icon, IconRow& row) {
  const IconParts parts = icon_parts(icon);
  row.kind = parts.kind;
  row.index = parts.index;
  row.text = put(parts.text);
  return parts.kind != 0;
}

std::optional<IconSpec> RecordStore::icon(const IconRow& row) const {
  if (row.kind == 0) return std::nullopt;
  const std::string_view t = text(row.text);
  switch (row.kind - 1) {
    case 0:
      return IconSpec::calculator();
    case 1:
      return IconSpec::resource(path_from_bytes(t));
    case 2:
      return IconSpec::system(path_from_bytes(t));
    case 3:
      return IconSpec::system_indexed(path_from_bytes(t), row.index);
    case 4:
      return IconSpec::default_open(path_from_bytes(t));
    case 5:
      return IconSpec::named(std::string(t));
    default:
      return IconSpec::remote(std::string(t));
  }
}

// Everything is checked before anything is written, so that a record that does not fit
// leaves nothing behind.
bool RecordStore::add_stored(const SearchResult& r, Row& row) {
  row.ranking_bias = r.ranking_bias;
  row.category = r.category;
  row.visibility = r.visibility;
  row.flags = r.allow_favorite ? kAllowFavorite : 0;
  const std::vector<std::string>* lists[4] = {&r.aliases, &r.metadata.keywords, &r.metadata.context,
                                              &r.metadata.technical};
  auto optional_size = [](const auto& t) { return t ? t->size() : 0; };
  std::size_t bound = r.id.size() + r.identity.size() + r.title.size() + r.location.size() +
                      native_bytes(r.launch_target).size() + r.launch_arguments.size() +
                      optional_size(r.description) + optional_size(r.app_user_model_id) +
                      optional_size(r.package_family_name) + icon_parts(r.icon).text.size() +
                      (r.launch_working_directory ? native_bytes(*r.launch_working_directory).size() : 0);
  std::size_t list_entries = 0;
  for (const auto* list : lists) {
    if (list->size() > kMaxListCount) return false;
    list_entries += list->size();
    for (const auto& t : *list) bound += t.size();
  }
  if (r.launch_entries.size() > kMaxListCount) return false;
  std::vector<std::uint16_t> entry_sources(r.launch_entries.size());
  for (std::size_t e = 0; e < r.launch_entries.size(); ++e) {
    const LaunchEntry& entry = r.launch_entries[e];
    bound += native_bytes(entry.path).size() + native_bytes(entry.target).size() + entry.arguments.size() +
             (entry.working_directory ? native_bytes(*entry.working_directory).size() : 0) +
             icon_parts(entry.icon).text.size();
    if (!source_position(entry.source, entry_sources[e])) return false;
  }
  if (!source_position(r.source, row.source) || !has_room(list_texts_, list_entries) ||
      !has_room(entries_, r.launch_entries.size()) || !has_room(extras_, 1) || !has_room(heavy_, 1) ||
      !start_record(bound)) {
    return false;
  }

  // The longest texts first, so that the shorter ones are found inside them.
  row.id = put(r.id);
  row.launch_target = put(native_bytes(r.launch_target));
  row.location = put(r.location);
  row.identity = put(r.identity);
  row.title = put(r.title);
  row.launch_arguments = put(r.launch_arguments);
  row.lists = static_cast<std::uint32_t>(list_texts_.size());
  for (std::size_t l = 0; l < 4; ++l) {
    row.counts[l] = static_cast<std::uint8_t>(lists[l]->size());
    for (const auto& t : *lists[l]) list_texts_.push_back(put(t));
  }
  if (r.sources.empty()) {
    row.flags |= kSourcesEmpty;
  } else if (r.sources.size() == 1 && same_source(r.sources[0], r.source)) {
    row.flags |= kSourcesOwn;
  }
  if (!r.launch_entries.empty()) row.flags |= kLaunchEntries;

  Extra extra;
  bool any = false;
  auto put_optional = [&](const std::optional<std::string>& t, TextRef& ref, Present bit) {
    if (!t) return;
    ref = put(*t);
    extra.present |= bit;
    any = true;
  };
  put_optional(r.description, extra.description, kDescription);
  put_optional(r.app_user_model_id, extra.app_user_model_id, kAppUserModelId);
  put_optional(r.package_family_name, extra.package_family_name, kPackageFamilyName);
  if (r.launch_working_directory) {
    extra.working_directory = put(native_bytes(*r.launch_working_directory));
    extra.present |= kWorkingDirectory;
    any = true;
  }
  any = put_icon(r.icon, extra.icon) || any;
  if (!r.launch_entries.empty()) {
    any = true;
    extra.entries = static_cast<std::uint32_t>(entries_.size());
    extra.entry_count = static_cast<std::uint8_t>(r.launch_entries.size());
    for (std::size_t e = 0; e < r.launch_entries.size(); ++e) {
      const LaunchEntry& entry = r.launch_entries[e];
      EntryRow er;
      er.path = put(native_bytes(entry.path));
      er.target = put(native_bytes(entry.target));
      er.arguments = put(entry.arguments);
      if (entry.working_directory) {
        er.working_directory = put(native_bytes(*entry.working_directory));
        er.has_working_directory = true;
      }
      put_icon(entry.icon, er.icon);
      er.source = entry_sources[e];
      entries_.push_back(er);
    }
  }
  const bool odd_sources = !(row.flags & (kSourcesEmpty | kSourcesOwn));
  if (odd_sources || !r.actions.empty() || r.detail || r.package_metadata) {
    HeavyParts heavy;
    if (odd_sources) heavy.sources = r.sources;
    heavy.actions = r.actions;
    heavy.detail = r.detail;
    heavy.package_metadata = r.package_metadata;
    heavy_.push_back(std::move(heavy));
    extra.heavy = static_cast<std::uint32_t>(heavy_.size());
    any = true;
  }
  if (any) {
    extras_.push_back(extra);
    row.extra = static_cast<std::uint32_t>(extras_.size());
  }
  return true;
}

void RecordStore::add(const SearchResult& r) {
  Row row;
  if (!add_stored(r, row)) {
    // Rows address the arena and their lists with 32 bits and count lists with 8.
    wholes_.push_back(std::make_unique<SearchResult>(r));
    row = Row{};
    row.flags = kWhole;
    row.extra = static_cast<std::uint32_t>(wholes_.size());
  }
  rows_.push_back(row);
}

void RecordStore::shrink_to_fit() {
  rows_.shrink_to_fit();
  list_texts_.shrink_to_fit();
  extras_.shrink_to_fit();
  entries_.shrink_to_fit();
  heavy_.shrink_to_fit();
  wholes_.shrink_to_fit();
  sources_.shrink_to_fit();
  chunks_.shrink_to_fit();
  if (!chunks_.empty() && used_ < kChunkSize) {
    auto last = std::make_unique_for_overwrite<char[]>(used_ == 0 ? 1 : used_);
    std::memcpy(last.get(), chunks_.back().get(), used_);
    chunks_.back() = std::move(last);
    used_ = kChunkSize;  // the shrunk chunk takes no more texts
  }
}

SearchResult RecordStore::record(std::size_t i) const {
  const Row& row = rows_[i];
  if (row.flags & kWhole) return whole(row);
  SearchResult r;
  r.id = text(row.id);
  r.identity = text(row.identity);
  r.title = text(row.title);
  r.category = row.category;
  std::vector<std::string>* lists[4] = {&r.aliases, &r.metadata.keywords, &r.metadata.context,
                                        &r.metadata.technical};
  std::uint32_t next = row.lists;
  for (std::size_t l = 0; l < 4; ++l) {
    lists[l]->reserve(row.counts[l]);
    for (std::uint8_t k = 0; k < row.counts[l]; ++k) lists[l]->emplace_back(text(list_texts_[next++]));
  }
  r.location = text(row.location);
  r.launch_target = path_from_bytes(text(row.launch_target));
  r.launch_arguments = text(row.launch_arguments);
  r.source = sources_[row.source];
  if (row.flags & kSourcesOwn) r.sources = {r.source};
  r.ranking_bias = row.ranking_bias;
  r.allow_favorite = (row.flags & kAllowFavorite) != 0;
  r.visibility = row.visibility;
  if (row.extra == 0) return r;
  const Extra& extra = extras_[row.extra - 1];
  if (extra.present & kDescription) r.description = std::string(text(extra.description));
  if (extra.present & kAppUserModelId) r.app_user_model_id = std::string(text(extra.app_user_model_id));
  if (extra.present & kPackageFamilyName) r.package_family_name = std::string(text(extra.package_family_name));
  if (extra.present & kWorkingDirectory) r.launch_working_directory = path_from_bytes(text(extra.working_directory));
  r.icon = icon(extra.icon);
  r.launch_entries.reserve(extra.entry_count);
  for (std::uint32_t e = extra.entries; e < extra.entries + extra.entry_count; ++e) {
    const EntryRow& er = entries_[e];
    LaunchEntry& entry = r.launch_entries.emplace_back();
    entry.source = sources_[er.source];
    entry.path = path_from_bytes(text(er.path));
    entry.target = path_from_bytes(text(er.target));
    entry.arguments = text(er.arguments);
    if (er.has_working_directory) entry.working_directory = path_from_bytes(text(er.working_directory));
    entry.icon = icon(er.icon);
  }
  if (extra.heavy != 0) {
    const HeavyParts& heavy = heavy_[extra.heavy - 1];
    if (!(row.flags & (kSourcesOwn | kSourcesEmpty))) r.sources = heavy.sources;
    r.actions = heavy.actions;
    r.detail = heavy.detail;
    r.package_metadata = heavy.package_metadata;
  }
  return r;
}

std::string_view RecordStore::id(std::size_t i) const {
  const Row& row = rows_[i];
  return row.flags & kWhole ? std::string_view(whole(row).id) : text(row.id);
}

std::string_view RecordStore::identity(std::size_t i) const {
  const Row& row = rows_[i];
  return row.flags & kWhole ? std::string_view(whole(row).identity) : text(row.identity);
}

std::string_view RecordStore::title(std::size_t i) const {
  const Row& row = rows_[i];
  return row.flags & kWhole ? std::string_view(whole(row).title) : text(row.title);
}

std::string_view RecordStore::location(std::size_t i) const {
  const Row& row = rows_[i];
  return row.flags & kWhole ? std::string_view(whole(row).location) : text(row.location);
}

ResultCategory RecordStore::category(std::size_t i) const {
  const Row& row = rows_[i];
  return row.flags & kWhole ? whole(row).category : row.category;
}

ResultVisibility RecordStore::visibility(std::size_t i) const {
  const Row& row = rows_[i];
  return row.flags & kWhole ? whole(row).visibility : row.visibility;
}

std::int32_t RecordStore::ranking_bias(std::size_t i) const {
  const Row& row = rows_[i];
  return row.flags & kWhole ? whole(row).ranking_bias : row.ranking_bias;
}

const AppSource& RecordStore::source(std::size_t i) const {
  const Row& row = rows_[i];
  return row.flags & kWhole ? whole(row).source : sources_[row.source];
}

bool RecordStore::has_launch_entries(std::size_t i) const {
  const Row& row = rows_[i];
  return row.flags & kWhole ? !whole(row).launch_entries.empty() : (row.flags & kLaunchEntries) != 0;
}

void RecordStore::list(std::size_t i, List which, std::vector<std::string>& out) const {
  const Row& row = rows_[i];
  const auto l = static_cast<std::size_t>(which);
  if (row.flags & kWhole) {
    const SearchResult& r = whole(row);
    const std::vector<std::string>* lists[4] = {&r.aliases, &r.metadata.keywords, &r.metadata.context,
                                                &r.metadata.technical};
    out = *lists[l];
    return;
  }
  std::uint32_t next = row.lists;
  for (std::size_t k = 0; k < l; ++k) next += row.counts[k];
  out.resize(row.counts[l]);
  for (std::uint8_t k = 0; k < row.counts[l]; ++k) out[k].assign(text(list_texts_[next + k]));
}

SharedRecordStore store_records(const std::vector<SearchResult>& records) {
  auto store = std::make_shared<RecordStore>();
  store->reserve(records.size());
  for (const SearchResult& r : records) store->add(r);
  store->shrink_to_fit();
  return store;
}

std::vector<SearchResult> all_records(const RecordStore& store) {
  std::vector<SearchResult> out;
  out.reserve(store.size());
  for (std::size_t i = 0; i < store.size(); ++i) out.push_back(store.record(i));
  return out;
}

bool same_records(const RecordStore& store, const std::vector<SearchResult>& records) {
  if (store.size() != records.size()) return false;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (store.record(i) != records[i]) return false;
  }
  return true;
}

}  // namespace vemra
