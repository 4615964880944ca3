// The launcher view model's groups: each region's values as one object of its own, which the QML
// reaches through a constant property of the view model (`view.detail.title`) and the window's
// face writes through. UI thread only.
//
// The classes are not final: the build's QML registration derives from each element type.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ui/shared/assign_and_notify_p.h"
#include "ui/shared/record_list_models.h"

namespace vemra::ui {

// A group member's getter and setter; its Q_PROPERTY and NOTIFY signal are declared beside it.
#define VEMRA_VIEW_GROUP_MEMBER(Group, type, name)                                   \
 public:                                                                            \
  type const& name() const { return name##_; }                                      \
  void set_##name(type const& v) { assign_and_notify(*this, name##_, v, &Group::name##_changed); }

// The outcome a plugin action left on its row: the row's id, the title and badge shown in place
// of the row's own.
class ActionStatus : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the launcher's view model")
  Q_PROPERTY(QString row_id MEMBER row_id_ NOTIFY row_id_changed)
  Q_PROPERTY(QString text MEMBER text_ NOTIFY text_changed)
  Q_PROPERTY(QString badge MEMBER badge_ NOTIFY badge_changed)
  VEMRA_VIEW_GROUP_MEMBER(ActionStatus, QString, row_id)
  VEMRA_VIEW_GROUP_MEMBER(ActionStatus, QString, text)
  VEMRA_VIEW_GROUP_MEMBER(ActionStatus, QString, badge)

 signals:
  void row_id_changed();
  void text_changed();
  void badge_changed();

 private:
  QString row_id_;
  QString text_;
  QString badge_;
};

// The detail panel beside the results: its title, subtitle and source line, the block and
// action models, the sizes the application estimated, and whether it is open.
class DetailState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the launcher's view model")
  Q_PROPERTY(vemra::ui::RecordListBase* blocks_model MEMBER blocks_model_ NOTIFY blocks_model_changed)
  Q_PROPERTY(vemra::ui::RecordListBase* actions_model MEMBER actions_model_ NOTIFY actions_model_changed)
  Q_PROPERTY(QString title MEMBER title_ NOTIFY title_changed)
  Q_PROPERTY(QString subtitle MEMBER subtitle_ NOTIFY subtitle_changed)
  Q_PROPERTY(QString source MEMBER source_ NOTIFY source_changed)
  Q_PROPERTY(int preferred_width MEMBER preferred_width_ NOTIFY preferred_width_changed)
  Q_PROPERTY(bool scrollable MEMBER scrollable_ NOTIFY scrollable_changed)
  Q_PROPERTY(qreal blocks_height MEMBER blocks_height_ NOTIFY blocks_height_changed)
  Q_PROPERTY(bool open MEMBER open_ NOTIFY open_changed)
  Q_PROPERTY(bool from_empty_state MEMBER from_empty_state_ NOTIFY from_empty_state_changed)
  Q_PROPERTY(int request_id MEMBER request_id_ NOTIFY request_id_changed)
  VEMRA_VIEW_GROUP_MEMBER(DetailState, RecordListBase*, blocks_model)
  VEMRA_VIEW_GROUP_MEMBER(DetailState, RecordListBase*, actions_model)
  VEMRA_VIEW_GROUP_MEMBER(DetailState, QString, title)
  VEMRA_VIEW_GROUP_MEMBER(DetailState, QString, subtitle)
  VEMRA_VIEW_GROUP_MEMBER(DetailState, QString, source)
  VEMRA_VIEW_GROUP_MEMBER(DetailState, int, preferred_width)
  VEMRA_VIEW_GROUP_MEMBER(DetailState, bool, scrollable)
  VEMRA_VIEW_GROUP_MEMBER(DetailState, qreal, blocks_height)
  VEMRA_VIEW_GROUP_MEMBER(DetailState, bool, open)
  VEMRA_VIEW_GROUP_MEMBER(DetailState, bool, from_empty_state)
  VEMRA_VIEW_GROUP_MEMBER(DetailState, int, request_id)

 signals:
  void blocks_model_changed();
  void actions_model_changed();
  void title_changed();
  void subtitle_changed();
  void source_changed();
  void preferred_width_changed();
  void scrollable_changed();
  void blocks_height_changed();
  void open_changed();
  void from_empty_state_changed();
  void request_id_changed();

 private:
  RecordListBase* blocks_model_ = nullptr;
  RecordListBase* actions_model_ = nullptr;
  QString title_;
  QString subtitle_;
  QString source_;
  int preferred_width_ = 0;
  bool scrollable_ = false;
  qreal blocks_height_ = 0;
  bool open_ = false;
  bool from_empty_state_ = false;
  int request_id_ = 0;
};

// What stands in the results area when a query found nothing: the provider's title and hint,
// and a glyph or the address of a picture that has arrived.
class EmptyState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the launcher's view model")
  Q_PROPERTY(QString title MEMBER title_ NOTIFY title_changed)
  Q_PROPERTY(QString hint MEMBER hint_ NOTIFY hint_changed)
  Q_PROPERTY(QString glyph MEMBER glyph_ NOTIFY glyph_changed)
  Q_PROPERTY(QString image MEMBER image_ NOTIFY image_changed)
  VEMRA_VIEW_GROUP_MEMBER(EmptyState, QString, title)
  VEMRA_VIEW_GROUP_MEMBER(EmptyState, QString, hint)
  VEMRA_VIEW_GROUP_MEMBER(EmptyState, QString, glyph)
  VEMRA_VIEW_GROUP_MEMBER(EmptyState, QString, image)

 signals:
  void title_changed();
  void hint_changed();
  void glyph_changed();
  void image_changed();

 private:
  QString title_;
  QString hint_;
  QString glyph_;
  QString image_;
};

// The header's icon box: two slots, each a glyph or a picture's address, cross-faded by `swap`
// (0 shows the primary slot, 1 the secondary), animated while `animate` holds; `flip` holds while
// they show a session. Outside a session the secondary slot shows the top result instead: its
// glyph, or the address of its picture once that has arrived.
class HeaderIconState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the launcher's view model")
  Q_PROPERTY(QString primary_icon MEMBER primary_icon_ NOTIFY primary_icon_changed)
  Q_PROPERTY(QString primary_glyph MEMBER primary_glyph_ NOTIFY primary_glyph_changed)
  Q_PROPERTY(QString secondary_icon MEMBER secondary_icon_ NOTIFY secondary_icon_changed)
  Q_PROPERTY(QString secondary_glyph MEMBER secondary_glyph_ NOTIFY secondary_glyph_changed)
  Q_PROPERTY(qreal swap MEMBER swap_ NOTIFY swap_changed)
  Q_PROPERTY(bool animate MEMBER animate_ NOTIFY animate_changed)
  Q_PROPERTY(bool flip MEMBER flip_ NOTIFY flip_changed)
  Q_PROPERTY(QString top_icon MEMBER top_icon_ NOTIFY top_icon_changed)
  Q_PROPERTY(QString top_glyph MEMBER top_glyph_ NOTIFY top_glyph_changed)
  VEMRA_VIEW_GROUP_MEMBER(HeaderIconState, QString, primary_icon)
  VEMRA_VIEW_GROUP_MEMBER(HeaderIconState, QString, primary_glyph)
  VEMRA_VIEW_GROUP_MEMBER(HeaderIconState, QString, secondary_icon)
  VEMRA_VIEW_GROUP_MEMBER(HeaderIconState, QString, secondary_glyph)
  VEMRA_VIEW_GROUP_MEMBER(HeaderIconState, qreal, swap)
  VEMRA_VIEW_GROUP_MEMBER(HeaderIconState, bool, animate)
  VEMRA_VIEW_GROUP_MEMBER(HeaderIconState, bool, flip)
  VEMRA_VIEW_GROUP_MEMBER(HeaderIconState, QString, top_icon)
  VEMRA_VIEW_GROUP_MEMBER(HeaderIconState, QString, top_glyph)

 signals:
  void primary_icon_changed();
  void primary_glyph_changed();
  void secondary_icon_changed();
  void secondary_glyph_changed();
  void swap_changed();
  void animate_changed();
  void flip_changed();
  void top_icon_changed();
  void top_glyph_changed();

 private:
  QString primary_icon_;
  QString primary_glyph_;
  QString secondary_icon_;
  QString secondary_glyph_;
  qreal swap_ = 1.0;
  bool animate_ = true;
  bool flip_ = false;
  QString top_icon_;
  QString top_glyph_;
};

// The row's context menu: its entries, whether it is shown, whether the keyboard opened it
// (which places it at the window's corner) and its width.
class ContextMenuState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the launcher's view model")
  Q_PROPERTY(vemra::ui::RecordListBase* entries MEMBER entries_ NOTIFY entries_changed)
  Q_PROPERTY(bool from_keyboard MEMBER from_keyboard_ NOTIFY from_keyboard_changed)
  Q_PROPERTY(bool shown MEMBER shown_ NOTIFY shown_changed)
  Q_PROPERTY(qreal width MEMBER width_ NOTIFY width_changed)
  VEMRA_VIEW_GROUP_MEMBER(ContextMenuState, RecordListBase*, entries)
  VEMRA_VIEW_GROUP_MEMBER(ContextMenuState, bool, from_keyboard)
  VEMRA_VIEW_GROUP_MEMBER(ContextMenuState, bool, shown)
  VEMRA_VIEW_GROUP_MEMBER(ContextMenuState, qreal, width)

 signals:
  void entries_changed();
  void from_keyboard_changed();
  void shown_changed();
  void width_changed();

 private:
  RecordListBase* entries_ = nullptr;
  bool from_keyboard_ = false;
  bool shown_ = false;
  qreal width_ = 292;
};

#undef VEMRA_VIEW_GROUP_MEMBER

}  // namespace vemra::ui
