#include "ui/settings/settings_list_models.h"

#include <QString>
#include <QStringList>

#include <algorithm>

#include <utility>

namespace vemra::ui {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QStringList to_list(const OptionList& list) {
  QStringList out;
  for (const std::string& text : option_texts(list)) out.push_back(q(text));
  return out;
}

QVariantMap entry_map(const SettingsEntry& row, std::uint64_t serial) {
  const bool has_drag_text = row.drag_data && row.drag_data->text.has_value();
  return {
      {"section", q(row.section)},
      {"option_labels", to_list(row.option_labels)},
      {"option_values", to_list(row.option_values)},
      {"description", q(row.description)},
      {"has_drag_text", has_drag_text},
      {"drag_text", has_drag_text ? q(*row.drag_data->text) : QString()},
      {"key", q(row.key)},
      {"kind", q(row.kind)},
      {"shortcut_arguments", q(row.shortcut_arguments)},
      {"shortcut_description", q(row.shortcut_description)},
      {"shortcut_mode", q(row.shortcut_mode)},
      {"shortcut_name", q(row.shortcut_name)},
      {"shortcut_placeholder", q(row.shortcut_placeholder)},
      {"shortcut_prefix", q(row.shortcut_prefix)},
      {"shortcut_type", q(row.shortcut_type)},
      {"shortcut_target", q(row.shortcut_target)},
      {"shortcut_template", q(row.shortcut_template)},
      {"title", q(row.title)},
      {"value", q(row.value)},
      {"selected_index", row.selected_index},
      {"maximum", row.maximum},
      {"minimum", row.minimum},
      {"step", row.step},
      // Not a field: tells the row that its record was replaced.
      {"row_serial", static_cast<double>(serial)},
  };
}

}  // namespace

QVariantMap to_row_map(const SettingsPageItem& row) {
  return {{"id", q(row.id)}, {"title", q(row.title)}, {"level", row.level}, {"has_children", row.has_children}};
}

SettingsEntryModel::SettingsEntryModel(std::vector<SettingsEntry> rows) : rows_(std::move(rows)) {
  serials_.reserve(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) serials_.push_back(next_serial());
}

void SettingsEntryModel::set_rows(std::vector<SettingsEntry> rows) {
  if (rows == rows_) return;
  const std::size_t old_size = rows_.size();
  begin_reset();
  rows_ = std::move(rows);
  serials_.clear();
  for (std::size_t i = 0; i < rows_.size(); ++i) serials_.push_back(next_serial());
  end_reset(old_size);
}

void SettingsEntryModel::set_row(std::size_t index, SettingsEntry row) {
  if (index >= rows_.size() || rows_[index] == row) return;
  rows_[index] = std::move(row);
  serials_[index] = next_serial();
  notify_row(index);
}

void SettingsEntryModel::merge_rows(std::vector<SettingsEntry> rows) {
  const std::size_t common = std::min(rows.size(), rows_.size());
  for (std::size_t i = 0; i < common; ++i)
    if (!same_content(rows_[i], rows[i])) set_row(i, std::move(rows[i]));
  if (rows.size() > rows_.size()) {
    const int first = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), first, static_cast<int>(rows.size()) - 1);
    for (std::size_t i = rows_.size(); i < rows.size(); ++i) {
      rows_.push_back(std::move(rows[i]));
      serials_.push_back(next_serial());
    }
    endInsertRows();
    bump_revision(true);
  } else if (rows.size() < rows_.size()) {
    beginRemoveRows(QModelIndex(), static_cast<int>(rows.size()), static_cast<int>(rows_.size()) - 1);
    rows_.resize(rows.size());
    serials_.resize(rows.size());
    endRemoveRows();
    bump_revision(true);
  }
}

QVariantMap SettingsEntryModel::row_map(std::size_t index) const { return entry_map(rows_[index], serials_[index]); }

QVariantMap SettingsEntryModel::default_row_map() const { return entry_map(SettingsEntry{}, 0); }

}  // namespace vemra::ui
