// Row records of the settings window's two lists (the sidebar pages and the setting rows) and
// the colour scheme of its standard widgets.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vemra::ui {

// The toolkit's colour scheme for the standard widgets (combo boxes, scroll bars).
enum class ColorScheme { unknown = 0, dark = 1, light = 2 };

// A shared, immutable list of option texts. Records compare it by identity: a new list with the
// same texts counts as a change, which is what resets a row's transient state.
using OptionList = std::shared_ptr<const std::vector<std::string>>;
OptionList make_option_list(std::vector<std::string> texts);
// The texts of a list; none for an absent list.
const std::vector<std::string>& option_texts(const OptionList& list);

// What a dragged priority row carries: its key as plain text. A drop from elsewhere may carry
// no text at all.
struct DragData {
  std::optional<std::string> text;
  bool operator==(const DragData&) const = default;
};
// Compared by identity, like the option lists; empty on every row but a priority row.
using DragDataRef = std::shared_ptr<const DragData>;
DragDataRef make_drag_data(std::string text);

struct SettingsEntry {
  std::string section;
  OptionList option_labels;
  OptionList option_values;
  std::string description;
  DragDataRef drag_data;
  std::string key;
  std::string kind;
  std::string shortcut_arguments;
  std::string shortcut_description;
  std::string shortcut_mode;
  std::string shortcut_name;
  std::string shortcut_placeholder;
  std::string shortcut_prefix;
  std::string shortcut_type;
  std::string shortcut_target;
  std::string shortcut_template;
  std::string title;
  std::string value;
  std::int32_t selected_index = -1;
  std::int32_t maximum = 0;
  std::int32_t minimum = 0;
  std::int32_t step = 0;
  bool operator==(const SettingsEntry&) const = default;
};

// Equal texts, numbers and option texts; the drag data is not looked at. A rebuild rewrites a
// row only when this says it differs, so an unchanged row keeps what the user is typing.
bool same_content(const SettingsEntry& a, const SettingsEntry& b);

struct SettingsPageItem {
  std::string id;
  std::string title;
  std::int32_t level = 0;
  bool has_children = false;
  bool operator==(const SettingsPageItem&) const = default;
};

}  // namespace vemra::ui
