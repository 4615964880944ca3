// The launcher window's list models. The window reads a row as a plain object through
// `row(i)`; `count` and `revision` tell its bindings when to read again.
#pragma once

#include <QAbstractListModel>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "ui/shared/view_records.h"

namespace vemra::ui {

QVariantMap to_row_map(const ResultRowData& row);
QVariantMap to_row_map(const DetailBlockRowData& row);
QVariantMap to_row_map(const ContextMenuEntryData& row);
QVariantMap to_row_map(const CategoryFilterChip& row);

class RecordListBase : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by program code")
  Q_PROPERTY(int count READ count NOTIFY count_changed)
  Q_PROPERTY(int revision READ revision NOTIFY revision_changed)

 public:
  int count() const { return rowCount(); }
  int revision() const { return revision_; }

  // The row as an object of its record's fields; an index out of range gives null. The second
  // argument only lets a binding depend on `revision`.
  Q_INVOKABLE QVariant row(int index, int revision = 0) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void count_changed();
  void revision_changed();

 protected:
  virtual std::size_t size() const = 0;
  virtual QVariantMap row_map(std::size_t index) const = 0;
  virtual QVariantMap default_row_map() const = 0;
  void begin_reset() { beginResetModel(); }
  void end_reset(std::size_t old_size);
  void notify_row(std::size_t index);
  // After rows were inserted or removed: bindings that read `revision` (and `count`) read again.
  void bump_revision(bool count_changed);

 private:
  int revision_ = 0;
};

template <class Row>
class RecordListModel final : public RecordListBase {
 public:
  explicit RecordListModel(std::vector<Row> rows = {}) : rows_(std::move(rows)) {}

  const std::vector<Row>& rows() const { return rows_; }

  // Replaces every row; equal rows change nothing.
  void set_rows(std::vector<Row> rows) {
    if (rows == rows_) return;
    const std::size_t old_size = rows_.size();
    begin_reset();
    rows_ = std::move(rows);
    end_reset(old_size);
  }

  // Replaces one row in place (a picture that has arrived, say); out of range does nothing.
  void set_row(std::size_t index, Row row) {
    if (index >= rows_.size() || rows_[index] == row) return;
    rows_[index] = std::move(row);
    notify_row(index);
  }

 protected:
  std::size_t size() const override { return rows_.size(); }
  QVariantMap row_map(std::size_t index) const override { return to_row_map(rows_[index]); }
  QVariantMap default_row_map() const override { return to_row_map(Row{}); }

 private:
  std::vector<Row> rows_;
};

using ResultRowModel = RecordListModel<ResultRowData>;
using DetailBlockModel = RecordListModel<DetailBlockRowData>;
using ContextMenuEntryModel = RecordListModel<ContextMenuEntryData>;
using DetailActionModel = RecordListModel<DetailActionData>;
using CategoryFilterModel = RecordListModel<CategoryFilterChip>;

template <class Row>
std::shared_ptr<RecordListModel<Row>> make_model(std::vector<Row> rows = {}) {
  return std::make_shared<RecordListModel<Row>>(std::move(rows));
}

}  // namespace vemra::ui
