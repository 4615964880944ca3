// The published application index and the two providers that hand its records to the search.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/engine/guarded.h"
#include "core/engine/matching.h"
#include "core/engine/search_provider.h"

namespace vemra::engine {

struct PublishedIndex;

// What matching needs of one published record, computed once when the index is published.
struct PreparedRecord {
  PreparedTexts texts;
  std::vector<std::uint32_t> keyword_tokens;  // distinct, ids into the owner's token table
  std::uint64_t id_hash = 0;                  // result_id_hash of the record's id
  const PublishedIndex* owner = nullptr;
};

// An immutable snapshot: the records and, in the same order, their prepared texts.
struct PublishedIndex {
  SharedSearchResults records;
  std::vector<PreparedRecord> prepared;
  std::vector<std::string> tokens;
  std::unordered_map<std::string, std::uint32_t, StringHash, std::equal_to<>> token_ids;

  std::size_t size() const { return records ? records->size() : 0; }
  // Shares the snapshot: the record lives as long as the returned handle.
  SharedSearchResult share(const std::shared_ptr<const PublishedIndex>& self, std::size_t i) const {
    return SharedSearchResult(self, &(*records)[i]);
  }
};
using SharedPublishedIndex = std::shared_ptr<const PublishedIndex>;

// Keyword tokens of one result: each normalised keyword that is neither empty nor all digits,
// and each of its words that is not all digits; calls f(token) once per distinct token.
void for_each_keyword_token(const std::vector<std::string>& normalized_keywords,
                            const std::function<void(std::string_view)>& f);

SharedPublishedIndex build_published_index(SharedSearchResults records);

inline std::uint64_t result_id_hash(std::string_view id) { return std::hash<std::string_view>{}(id); }

// The lock and the published snapshot, one for both providers and for publishing.
using AppIndexHolder = Guarded<SharedPublishedIndex>;

// An entry of the Windows Settings catalogue, as the index provider needs it.
struct CatalogueEntry {
  std::string name;
  std::string application_key;
  std::string target;
  std::vector<std::string> path;
};

// The Windows Settings catalogue of installed-items discovery, reached through this interface.
class SettingsCatalogue {
 public:
  virtual ~SettingsCatalogue() = default;
  virtual std::string translate(const std::string& language, std::string_view name) = 0;
  virtual const std::vector<CatalogueEntry>& entries() = 0;
  virtual std::optional<CatalogueEntry> find_control_panel_entry(const SearchResult& record) = 0;
  virtual std::string breadcrumb(const CatalogueEntry& entry, const std::string& language) = 0;
  virtual bool match_breadcrumb_query(const SearchResult& record, std::string_view query) = 0;
};

class AppIndexProvider : public SearchProvider {
 public:
  // group false: every category but Control Panel and Settings; true: those two.
  AppIndexProvider(std::shared_ptr<AppIndexHolder> index, bool group,
                   std::shared_ptr<SettingsCatalogue> catalogue = nullptr);

  SearchEngineSettings root_settings() override;
  SearchEngineSettings engine_settings(const SearchEngineSession&) override { return root_settings(); }
  std::vector<SearchResult> search(std::string_view text) override;
  std::vector<ProviderResult> search_scored(std::string_view text) override;
  void set_language(const std::string& language) override { language_ = language; }

  const std::string& language() const { return language_; }

 private:
  // The records of the group with localisation and the breadcrumb filter applied.
  std::vector<ProviderResult> index_search(std::string_view text);
  bool localize(SearchResult& record);

  std::string language_ = "en";
  std::shared_ptr<AppIndexHolder> index_;
  bool group_;
  std::shared_ptr<SettingsCatalogue> catalogue_;
};

bool in_settings_group(ResultCategory category);

}  // namespace vemra::engine
