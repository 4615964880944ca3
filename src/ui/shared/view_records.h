// Row records of the launcher window's list models and the value types of its properties.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class QImage;

namespace vemra::ui {

// 8-bit RGBA; written #RRGGBB or #RRGGBBAA.
struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;
  bool operator==(const Color&) const = default;
};

// A decoded picture shared between the application and the window; equal when it is the same
// shared object.
using LauncherImage = std::shared_ptr<const QImage>;

struct ResultRowData {
  std::string result_tag;
  std::string glyph_name;
  std::string fallback_glyph;
  std::string result_id;
  std::string subtitle;
  std::string kind_tag;
  std::string presentation;
  std::string section_id;
  std::string see_more_filter;
  std::string badge_text;
  std::string title;
  LauncherImage icon_image;
  std::int32_t sections_before = 0;
  std::int32_t section_size = 0;
  std::int32_t badge_width = 0;
  bool favorite = false;
  bool pinned_best_match = false;
  bool operator==(const ResultRowData&) const = default;
};

struct DetailBlockRowData {
  std::int32_t estimated_height = 0;
  std::string color_word;
  LauncherImage image;
  std::string kind;
  std::string secondary_text;
  std::string alt_text;
  std::string main_text;
  bool operator==(const DetailBlockRowData&) const = default;
};

// One entry of the context menu; the detail panel's action buttons use the same record.
struct ContextMenuEntryData {
  LauncherImage icon;
  std::string glyph;
  std::string id;
  std::string section;
  std::string shortcut;
  std::string secondary;
  std::string label;
  bool operator==(const ContextMenuEntryData&) const = default;
};
using DetailActionData = ContextMenuEntryData;

struct CategoryFilterChip {
  std::string text;
  std::int32_t count = 0;
  bool operator==(const CategoryFilterChip&) const = default;
};

}  // namespace vemra::ui
