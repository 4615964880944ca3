// The detail panel's state from one optional DetailView: texts, block rows, action buttons,
// the estimated height, and one background job for the pictures.
//
// Use: show_detail_view(window, view_or_nullptr, icons) on the event loop; nullptr clears it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/detail.h"
#include "ui/launcher/icon_cache.h"
#include "ui/shared/view_records.h"

namespace vemra::ui {

class LauncherWindow;

inline constexpr std::size_t kMaxDetailActions = 3;

struct DetailImageRequest {
  bool action = false;  // an action row, else a block row
  std::size_t index = 0;
  std::optional<IconSpec> icon;  // with `size`
  std::uint32_t size = 0;
  std::string source;  // an image block's file, when no icon
  bool operator==(const DetailImageRequest&) const = default;
};

struct DetailPanel {
  std::string title;
  std::string subtitle;
  std::string source;
  std::int32_t preferred_width = 0;
  bool scrollable = false;
  std::int32_t estimated_height = 0;
  std::vector<DetailBlockRowData> blocks;
  std::vector<DetailActionData> actions;
  std::vector<DetailImageRequest> images;
};

DetailPanel build_detail_panel(const DetailView* view);
DetailBlockRowData detail_block_row(const DetailBlock& block);
std::int32_t estimate_detail_block_height(const DetailBlock& block);
std::int32_t estimate_text_height(std::string_view text);

void show_detail_view(LauncherWindow& window, const DetailView* view, const IconLoader& icons);

// Loads the requests in order (the detail image job's body).
std::vector<SharedIconImage> load_detail_images(const IconLoader& icons, const std::vector<DetailImageRequest>& requests);

}  // namespace vemra::ui
