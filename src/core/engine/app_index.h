// The published application index and the two providers that hand its records to the search.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "utils/guarded.h"
#include "core/engine/published_index.h"
#include "core/engine/search_provider.h"

namespace vemra::engine {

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
// `find_control_panel_entry` answers one of `entries()` or none.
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
  std::vector<SearchResult> search(std::string_view text) override;
  ProviderAnswer search_scored(const QueryContext& context) override;
  void set_language(const std::string& language) override { language_ = language; }

  const std::string& language() const { return language_; }

 private:
  // The records of the group with localisation and the breadcrumb filter applied.
  ProviderAnswer index_search(std::string_view text);
  bool localize(SearchResult& record);

  std::string language_ = "en";
  std::shared_ptr<AppIndexHolder> index_;
  bool group_;
  std::shared_ptr<SettingsCatalogue> catalogue_;
};


}  // namespace vemra::engine
