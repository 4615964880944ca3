// The settings window's list models: the sidebar pages and the setting rows of the page shown.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/shared/record_list_models.h"
#include "ui/settings/settings_records.h"

namespace vemra::ui {

QVariantMap to_row_map(const SettingsPageItem& row);

using SettingsPageModel = RecordListModel<SettingsPageItem>;

// The rows of the page shown. Each row carries a serial that changes exactly when its record is
// replaced by a different one; the row in the window drops its draft, open form and recording
// then, and keeps them otherwise.
class SettingsEntryModel final : public RecordListBase {
 public:
  explicit SettingsEntryModel(std::vector<SettingsEntry> rows = {});

  const std::vector<SettingsEntry>& rows() const { return rows_; }

  // Replaces every row; every row of the window starts afresh. Equal rows change nothing.
  void set_rows(std::vector<SettingsEntry> rows);
  // Replaces one row in place; an equal record (option lists and drag data by identity) or an
  // index out of range changes nothing.
  void set_row(std::size_t index, SettingsEntry row);
  // Writes only the rows whose content differs (`same_content`), appends missing rows and drops
  // surplus ones from the end, so unchanged rows keep their state.
  void merge_rows(std::vector<SettingsEntry> rows);

 protected:
  std::size_t size() const override { return rows_.size(); }
  QVariantMap row_map(std::size_t index) const override;
  QVariantMap default_row_map() const override;

 private:
  std::uint64_t next_serial() { return ++serial_counter_; }

  std::vector<SettingsEntry> rows_;
  std::vector<std::uint64_t> serials_;
  std::uint64_t serial_counter_ = 0;
};

inline std::shared_ptr<SettingsEntryModel> make_settings_entry_model(std::vector<SettingsEntry> rows = {}) {
  return std::make_shared<SettingsEntryModel>(std::move(rows));
}

}  // namespace vemra::ui
