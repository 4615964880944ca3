#include "ui/launcher/detail_model_p.h"

#include <QPointer>
#include <QQuickWindow>

#include <algorithm>

#include "core/engine/query_text.h"
#include "ui/launcher/launcher_state.h"
#include "ui/launcher/launcher_window.h"
#include "ui/launcher/result_rows.h"
#include "utils/background_queue.h"

namespace vemra::ui {
namespace {

constexpr std::uint32_t kDetailIconSize = 40;
constexpr std::uint32_t kActionIconSize = 16;
constexpr std::uint32_t kDetailImageSize = 256;

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

// Lines as the estimate splits them: at "\n", a "\r" before it dropped, no empty last line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::int32_t estimate_text_height(std::string_view text) {
  std::int64_t visual = 0;
  for (std::string_view line : split_lines(text)) {
    const std::int64_t chars = std::max<std::int64_t>(static_cast<std::int64_t>(engine::count_chars(line)), 1);
    visual += (chars + 27) / 28;
  }
  visual = std::max<std::int64_t>(visual, 1);
  return static_cast<std::int32_t>(std::min<std::int64_t>(18 * visual + 8, INT32_MAX));
}

std::int32_t estimate_detail_block_height(const DetailBlock& block) {
  struct Visitor {
    std::int32_t operator()(const DetailBlock::Metric&) const { return 48; }
    std::int32_t operator()(const DetailBlock::Weather&) const { return 48; }
    std::int32_t operator()(const DetailBlock::Icon&) const { return 40; }
    std::int32_t operator()(const DetailBlock::Image&) const { return 120; }
    std::int32_t operator()(const DetailBlock::Separator&) const { return 1; }
    std::int32_t operator()(const DetailBlock::Code& c) const {
      const auto lines = std::max<std::int64_t>(static_cast<std::int64_t>(split_lines(c.code).size()), 1);
      return static_cast<std::int32_t>(std::min<std::int64_t>(16 * lines + 28, INT32_MAX));
    }
    std::int32_t operator()(const DetailBlock::Table& t) const {
      const auto rows = std::max<std::int64_t>(static_cast<std::int64_t>(t.rows.size()), 1);
      return static_cast<std::int32_t>(std::min<std::int64_t>(20 * rows + 28, INT32_MAX));
    }
    std::int32_t operator()(const DetailBlock::Text& t) const { return estimate_text_height(t.text); }
    std::int32_t operator()(const DetailBlock::Markdown& m) const { return estimate_text_height(m.markdown); }
    std::int32_t operator()(const DetailBlock::Link& l) const { return estimate_text_height(l.label + " " + l.url); }
    std::int32_t operator()(const DetailBlock::Loading& l) const { return estimate_text_height(l.message); }
    std::int32_t operator()(const DetailBlock::Error& e) const { return estimate_text_height(e.message); }
  };
  return std::visit(Visitor{}, block.value);
}

DetailBlockRowData detail_block_row(const DetailBlock& block) {
  DetailBlockRowData row;
  row.estimated_height = estimate_detail_block_height(block);
  struct Visitor {
    DetailBlockRowData& r;
    void operator()(const DetailBlock::Text& t) const {
      r.kind = t.copyable ? "text-copyable" : "text";
      r.color_word = t.color;
      r.main_text = t.text;
    }
    void operator()(const DetailBlock::Markdown& m) const {
      r.kind = m.copyable ? "markdown-copyable" : "markdown";
      r.color_word = m.color;
      r.main_text = m.markdown;
    }
    void operator()(const DetailBlock::Metric& m) const {
      r.kind = "metric";
      r.color_word = m.color;
      r.secondary_text = m.label;
      r.main_text = m.value;
    }
    void operator()(const DetailBlock::Icon& i) const {
      r.kind = "icon";
      r.color_word = i.color;
      r.main_text = i.glyph;
    }
    void operator()(const DetailBlock::Weather& w) const {
      r.kind = "weather";
      r.main_text = w.value;
    }
    void operator()(const DetailBlock::Image& i) const {
      r.kind = "image";
      r.secondary_text = i.alt;
      r.alt_text = i.alt;
      r.main_text = i.source;
    }
    void operator()(const DetailBlock::Code& c) const {
      r.kind = "code";
      r.secondary_text = c.language;
      r.main_text = c.code;
    }
    void operator()(const DetailBlock::Table& t) const {
      r.kind = "table";
      r.secondary_text = join(t.columns, "  \u00B7  ");
      std::vector<std::string> lines;
      lines.reserve(t.rows.size());
      for (const auto& cells : t.rows) lines.push_back(join(cells, "    "));
      r.main_text = join(lines, "\n");
    }
    void operator()(const DetailBlock::Link& l) const {
      r.kind = "link";
      r.color_word = "accent";
      r.secondary_text = l.label;
      r.main_text = l.url;
    }
    void operator()(const DetailBlock::Loading& l) const {
      r.kind = "loading";
      r.main_text = l.message;
    }
    void operator()(const DetailBlock::Error& e) const {
      r.kind = "error";
      r.secondary_text = e.retry_action.value_or("");
      r.main_text = e.message;
    }
    void operator()(const DetailBlock::Separator&) const { r.kind = "separator"; }
  };
  std::visit(Visitor{row}, block.value);
  return row;
}

DetailPanel build_detail_panel(const DetailView* view) {
  DetailPanel panel;
  if (!view) return panel;
  panel.title = view->title;
  panel.subtitle = view->subtitle;
  panel.source = view->source;
  panel.preferred_width = view->preferred_width.value_or(0);
  panel.scrollable = view->scrollable;
  std::int64_t height = 0;
  for (const DetailBlock& block : view->blocks) height += estimate_detail_block_height(block);
  if (!view->blocks.empty()) height += 6 * static_cast<std::int64_t>(view->blocks.size() - 1);
  panel.estimated_height = static_cast<std::int32_t>(std::min<std::int64_t>(height, INT32_MAX));
  for (std::size_t i = 0; i < view->blocks.size(); ++i) {
    const DetailBlock& block = view->blocks[i];
    panel.blocks.push_back(detail_block_row(block));
    if (const auto* icon = block.get_if<DetailBlock::Icon>(); icon && icon->icon) {
      panel.images.push_back(DetailImageRequest{false, i, icon->icon, kDetailIconSize, ""});
    } else if (const auto* image = block.get_if<DetailBlock::Image>()) {
      panel.images.push_back(DetailImageRequest{false, i, std::nullopt, 0, image->source});
    }
  }
  const std::size_t actions = std::min(view->actions.size(), kMaxDetailActions);
  for (std::size_t i = 0; i < actions; ++i) {
    const DetailAction& action = view->actions[i];
    const std::string glyph = builtin_glyph_name(action.icon);
    panel.actions.push_back(DetailActionData{nullptr, glyph, action.id, "detail", "", "", action.title});
    if (action.icon && glyph.empty()) {
      panel.images.push_back(DetailImageRequest{true, i, action.icon, kActionIconSize, ""});
    }
  }
  return panel;
}

std::vector<SharedIconImage> load_detail_images(const IconLoader& icons, const std::vector<DetailImageRequest>& requests) {
  std::vector<SharedIconImage> out;
  out.reserve(requests.size());
  for (const DetailImageRequest& request : requests) {
    if (request.icon) {
      out.push_back(load_icon_image(icons, *request.icon, request.size));
      continue;
    }
    const std::string key = "detail-image:" + normalize_icon_path(std::filesystem::path(request.source));
    out.push_back(load_once(icons, key, [&]() -> std::optional<IconImage> {
      const std::filesystem::path file(request.source);
      const SharedBytes bytes = read_image_file_cached(file, *icons.bytes_cache);
      if (!bytes) return std::nullopt;
      const bool svg = ascii_lower(file.extension().string()) == ".svg";
      return svg ? rasterize_svg(*bytes, kDetailImageSize) : decode_raster_image(*bytes, kDetailImageSize);
    }));
  }
  return out;
}

void show_detail_view(LauncherWindow& window, const DetailView* view, const IconLoader& icons) {
  // Wraps as a 32-bit counter.
  const auto generation = static_cast<std::int32_t>(static_cast<std::uint32_t>(window.get_detail_request_id()) + 1u);
  window.set_detail_request_id(generation);
  DetailPanel panel = build_detail_panel(view);
  window.set_detail_title(panel.title);
  window.set_detail_subtitle(panel.subtitle);
  window.set_detail_source(panel.source);
  window.set_detail_preferred_width(panel.preferred_width);
  window.set_detail_scrollable(panel.scrollable);
  window.set_detail_blocks_height(static_cast<float>(panel.estimated_height));
  window.set_detail_blocks_model(make_model(std::move(panel.blocks)));
  window.set_detail_actions_model(make_model(std::move(panel.actions)));
  if (panel.images.empty()) return;

  // The post runs on the event loop, which also destroys windows: a live toolkit window means
  // its LauncherWindow is still there.
  LauncherWindow* target = &window;
  QPointer<QQuickWindow> alive(window.window());
  submit_background_task([icons, requests = std::move(panel.images), target, alive, generation]() mutable {
    auto images = load_detail_images(icons, requests);
    post_to_event_loop([target, alive, generation, requests = std::move(requests), images = std::move(images)] {
      if (!alive) return;
      LauncherWindow* window = target;
      if (window->get_detail_request_id() != generation) return;
      auto blocks = window->get_detail_blocks_model();
      auto actions = window->get_detail_actions_model();
      for (std::size_t i = 0; i < requests.size(); ++i) {
        if (!images[i]) continue;
        const LauncherImage picture = to_launcher_image(images[i]);
        if (requests[i].action) {
          if (actions && requests[i].index < actions->rows().size()) {
            auto row = actions->rows()[requests[i].index];
            row.icon = picture;
            actions->set_row(requests[i].index, std::move(row));
          }
        } else if (blocks && requests[i].index < blocks->rows().size()) {
          auto row = blocks->rows()[requests[i].index];
          row.image = picture;
          blocks->set_row(requests[i].index, std::move(row));
        }
      }
    });
  });
}

}  // namespace vemra::ui
