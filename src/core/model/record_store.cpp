#include "core/model/record_store.h"

#include <cstring>
#include <limits>
#include <utility>

namespace vemra {
namespace {

enum Flag : std::uint8_t {
  kAllowFavorite = 1,
  kSourcesOwn = 2,    // sources is exactly {source}
  kSourcesEmpty = 4,  // sources is empty
  kWhole = 8,         // the record did not fit the row: all of it is in its rare part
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

struct RecordStore::RareParts {
  std::unique_ptr<SearchResult> whole;  // kWhole
  std::vector<AppSource> sources;       // neither kSourcesOwn nor kSourcesEmpty
  std::optional<Path> launch_working_directory;
  std::vector<LaunchEntry> launch_entries;
  std::vector<Action> actions;
  std::optional<DetailView> detail;
  std::optional<std::string> description;
  std::optional<std::string> app_user_model_id;
  std::optional<std::string> package_family_name;
  std::optional<PackageMetadata> package_metadata;
  std::optional<IconSpec> icon;
};

RecordStore::RecordStore() = default;
RecordStore::~RecordStore() = default;
RecordStore::RecordStore(RecordStore&&) noexcept = default;
RecordStore& RecordStore::operator=(RecordStore&&) noexcept = default;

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

void RecordStore::add(const SearchResult& r) {
  Row row;
  row.ranking_bias = r.ranking_bias;
  row.category = r.category;
  row.visibility = r.visibility;
  row.flags = r.allow_favorite ? kAllowFavorite : 0;
  const std::vector<std::string>* lists[4] = {&r.aliases, &r.metadata.keywords, &r.metadata.context,
                                              &r.metadata.technical};
  std::size_t bound = r.id.size() + r.identity.size() + r.title.size() + r.location.size() +
                      native_bytes(r.launch_target).size() + r.launch_arguments.size();
  bool lists_fit = true;
  for (const auto* list : lists) {
    lists_fit = lists_fit && list->size() <= kMaxListCount;
    for (const auto& t : *list) bound += t.size();
  }
  // Rows and list entries address the arena with 32 bits; what does not fit stays whole.
  if (!lists_fit || !source_position(r.source, row.source) || !start_record(bound) ||
      list_texts_.size() > std::numeric_limits<std::uint32_t>::max() - 4 * kMaxListCount ||
      rare_.size() >= std::numeric_limits<std::uint32_t>::max()) {
    auto parts = std::make_unique<RareParts>();
    parts->whole = std::make_unique<SearchResult>(r);
    rare_.push_back(std::move(parts));
    row = Row{};
    row.flags = kWhole;
    row.rare = static_cast<std::uint32_t>(rare_.size());
    rows_.push_back(row);
    return;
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
  const bool rare = !(row.flags & (kSourcesEmpty | kSourcesOwn)) || r.launch_working_directory ||
                    !r.launch_entries.empty() || !r.actions.empty() || r.detail || r.description ||
                    r.app_user_model_id || r.package_family_name || r.package_metadata || r.icon;
  if (rare) {
    auto parts = std::make_unique<RareParts>();
    if (!(row.flags & (kSourcesEmpty | kSourcesOwn))) parts->sources = r.sources;
    parts->launch_working_directory = r.launch_working_directory;
    parts->launch_entries = r.launch_entries;
    parts->actions = r.actions;
    parts->detail = r.detail;
    parts->description = r.description;
    parts->app_user_model_id = r.app_user_model_id;
    parts->package_family_name = r.package_family_name;
    parts->package_metadata = r.package_metadata;
    parts->icon = r.icon;
    rare_.push_back(std::move(parts));
    row.rare = static_cast<std::uint32_t>(rare_.size());
  }
  rows_.push_back(row);
}

void RecordStore::shrink_to_fit() {
  rows_.shrink_to_fit();
  list_texts_.shrink_to_fit();
  rare_.shrink_to_fit();
  sources_.shrink_to_fit();
  chunks_.shrink_to_fit();
  if (!chunks_.empty() && used_ < kChunkSize) {
    auto last = std::make_unique_for_overwrite<char[]>(used_ == 0 ? 1 : used_);
    std::memcpy(last.get(), chunks_.back().get(), used_);
    chunks_.back() = std::move(last);
    used_ = kChunkSize;  // the shrunk chunk takes no more texts
  }
}

const RecordStore::RareParts* RecordStore::rare(const Row& row) const {
  return row.rare == 0 ? nullptr : rare_[row.rare - 1].get();
}

SearchResult RecordStore::record(std::size_t i) const {
  const Row& row = rows_[i];
  const RareParts* parts = rare(row);
  if (row.flags & kWhole) return *parts->whole;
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
  if (parts) {
    if (!(row.flags & (kSourcesOwn | kSourcesEmpty))) r.sources = parts->sources;
    r.launch_working_directory = parts->launch_working_directory;
    r.launch_entries = parts->launch_entries;
    r.actions = parts->actions;
    r.detail = parts->detail;
    r.description = parts->description;
    r.app_user_model_id = parts->app_user_model_id;
    r.package_family_name = parts->package_family_name;
    r.package_metadata = parts->package_metadata;
    r.icon = parts->icon;
  }
  return r;
}

std::string_view RecordStore::id(std::size_t i) const {
  const Row& row = rows_[i];
  return row.flags & kWhole ? std::string_view(rare(row)->whole->id) : text(row.id);
}

std::string_view RecordStore::identity(std::size_t i) const {
  const Row& row = rows_[i];
  return row.flags & kWhole ? std::string_view(rare(row)->whole->identity) : text(row.identity);
}

std::string_view RecordStore::title(std::size_t i) const {
  const Row& row = rows_[i];
  return row.flags & kWhole ? std::string_view(rare(row)->whole->title) : text(row.title);
}

std::string_view RecordStore::location(std::size_t i) const {
  const Row& row = rows_[i];
  return row.flags & kWhole ? std::string_view(rare(row)->whole->location) : text(row.location);
}

ResultCategory RecordStore::category(std::size_t i) const {
  const Row& row = rows_[i];
  return row.flags & kWhole ? rare(row)->whole->category : row.category;
}

ResultVisibility RecordStore::visibility(std::size_t i) const {
  const Row& row = rows_[i];
  return row.flags & kWhole ? rare(row)->whole->visibility : row.visibility;
}

std::int32_t RecordStore::ranking_bias(std::size_t i) const {
  const Row& row = rows_[i];
  return row.flags & kWhole ? rare(row)->whole->ranking_bias : row.ranking_bias;
}

const AppSource& RecordStore::source(std::size_t i) const {
  const Row& row = rows_[i];
  return row.flags & kWhole ? rare(row)->whole->source : sources_[row.source];
}

bool RecordStore::has_launch_entries(std::size_t i) const {
  const Row& row = rows_[i];
  return row.flags & kWhole ? !rare(row)->whole->launch_entries.empty() : (row.flags & kLaunchEntries) != 0;
}

void RecordStore::list(std::size_t i, List which, std::vector<std::string>& out) const {
  const Row& row = rows_[i];
  const auto l = static_cast<std::size_t>(which);
  if (row.flags & kWhole) {
    const SearchResult& r = *rare(row)->whole;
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

}  // namespace vemra
