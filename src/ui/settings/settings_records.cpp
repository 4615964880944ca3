#include "ui/settings/settings_records.h"

#include <utility>

namespace vemra::ui {

OptionList make_option_list(std::vector<std::string> texts) {
  return std::make_shared<const std::vector<std::string>>(std::move(texts));
}

const std::vector<std::string>& option_texts(const OptionList& list) {
  static const std::vector<std::string> kNone;
  return list ? *list : kNone;
}

DragDataRef make_drag_data(std::string text) {
  return std::make_shared<const DragData>(DragData{std::move(text)});
}

bool same_content(const SettingsEntry& a, const SettingsEntry& b) {
  return a.section == b.section && option_texts(a.option_labels) == option_texts(b.option_labels) &&
         option_texts(a.option_values) == option_texts(b.option_values) && a.description == b.description &&
         a.key == b.key && a.kind == b.kind && a.shortcut_arguments == b.shortcut_arguments &&
         a.shortcut_description == b.shortcut_description && a.shortcut_mode == b.shortcut_mode &&
         a.shortcut_name == b.shortcut_name && a.shortcut_placeholder == b.shortcut_placeholder &&
         a.shortcut_prefix == b.shortcut_prefix && a.shortcut_type == b.shortcut_type &&
         a.shortcut_target == b.shortcut_target && a.shortcut_template == b.shortcut_template &&
         a.title == b.title && a.value == b.value && a.selected_index == b.selected_index &&
         a.maximum == b.maximum && a.minimum == b.minimum && a.step == b.step;
}

}  // namespace vemra::ui
