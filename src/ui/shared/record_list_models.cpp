#include "ui/shared/record_list_models.h"

#include <QString>

#include <limits>

#include "ui/shared/image_registry_p.h"

namespace vemra::ui {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
QString image_url(const LauncherImage& image) { return LauncherImageRegistry::instance().url_for(image); }

}  // namespace

QVariantMap to_row_map(const ResultRowData& row) {
  return {
      {"result_tag", q(row.result_tag)},
      {"glyph_name", q(row.glyph_name)},
      {"fallback_glyph", q(row.fallback_glyph)},
      {"result_id", q(row.result_id)},
      {"subtitle", q(row.subtitle)},
      {"kind_tag", q(row.kind_tag)},
      {"presentation", q(row.presentation)},
      {"section_id", q(row.section_id)},
      {"see_more_filter", q(row.see_more_filter)},
      {"badge_text", q(row.badge_text)},
      {"title", q(row.title)},
      {"icon_image", image_url(row.icon_image)},
      {"sections_before", row.sections_before},
      {"section_size", row.section_size},
      {"badge_width", row.badge_width},
      {"favorite", row.favorite},
      {"pinned_best_match", row.pinned_best_match},
  };
}

QVariantMap to_row_map(const DetailBlockRowData& row) {
  return {
      {"estimated_height", row.estimated_height},
      {"color_word", q(row.color_word)},
      {"image", image_url(row.image)},
      {"kind", q(row.kind)},
      {"secondary_text", q(row.secondary_text)},
      {"alt_text", q(row.alt_text)},
      {"main_text", q(row.main_text)},
  };
}

QVariantMap to_row_map(const ContextMenuEntryData& row) {
  return {
      {"icon", image_url(row.icon)},
      {"glyph", q(row.glyph)},
      {"id", q(row.id)},
      {"section", q(row.section)},
      {"shortcut", q(row.shortcut)},
      {"secondary", q(row.secondary)},
      {"label", q(row.label)},
  };
}

QVariantMap to_row_map(const CategoryFilterChip& row) {
  return {{"text", q(row.text)}, {"count", row.count}};
}

QVariant RecordListBase::row(int index, int /*revision*/) const {
  if (index < 0 || static_cast<std::size_t>(index) >= size()) return QVariant();
  return row_map(static_cast<std::size_t>(index));
}

int RecordListBase::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  const std::size_t n = size();
  return n > static_cast<std::size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                        : static_cast<int>(n);
}

QVariant RecordListBase::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= size()) return QVariant();
  const QVariantMap map = row_map(static_cast<std::size_t>(index.row()));
  const auto names = roleNames();
  auto name = names.find(role);
  if (name == names.end()) return QVariant();
  return map.value(QString::fromUtf8(name.value()));
}

QHash<int, QByteArray> RecordListBase::roleNames() const {
  QHash<int, QByteArray> names;
  int role = Qt::UserRole + 1;
  const QVariantMap first = default_row_map();
  for (auto it = first.begin(); it != first.end(); ++it) names.insert(role++, it.key().toUtf8());
  return names;
}

void RecordListBase::end_reset(std::size_t old_size) {
  endResetModel();
  bump_revision(old_size != size());
}

void RecordListBase::bump_revision(bool count_changed) {
  ++revision_;
  if (count_changed) emit this->count_changed();
  emit revision_changed();
}

void RecordListBase::notify_row(std::size_t index) {
  const QModelIndex i = this->index(static_cast<int>(index));
  emit dataChanged(i, i);
  ++revision_;
  emit revision_changed();
}

}  // namespace vemra::ui
