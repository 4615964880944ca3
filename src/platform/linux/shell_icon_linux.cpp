// Shell icons from the freedesktop icon theme: the MIME type of a file names its icon, a desktop
// entry names its own; Qt's theme lookup finds and renders it.
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/desktop_entry.h"
#include "platform/linux/window_x11.h"
#include "platform/shell_icon.h"
#include "platform/shell_launch.h"
#include "platform/window_list.h"

namespace vemra::platform {

namespace {

// The theme loader keeps process-wide state; icon loads from several background jobs take turns.
std::mutex g_icon_mutex;

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// An entry's Icon: an absolute file, or a name in the theme.
QIcon icon_of_desktop_entry(const std::filesystem::path& file) {
  auto entry = DesktopEntry::load(file);
  if (!entry.ok()) return {};
  const auto icon = entry->entry_string("Icon").value_or("");
  if (icon.empty()) return {};
  if (icon.front() == '/') return QFileInfo::exists(qs(icon)) ? QIcon(qs(icon)) : QIcon();
  return QIcon::fromTheme(qs(icon));
}

QIcon icon_of_mime(const QMimeType& mime) {
  if (!mime.isValid()) return {};
  QIcon icon = QIcon::fromTheme(mime.iconName());
  if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
  if (icon.isNull() && mime.inherits(QStringLiteral("inode/directory"))) icon = QIcon::fromTheme(QStringLiteral("folder"));
  return icon;
}

QIcon find_icon(std::string_view path, bool by_type_only) {
  QMimeDatabase mimes;
  if (by_type_only) {
    // Only the name counts; the file need not exist.
    const auto icon = icon_of_mime(mimes.mimeTypeForFile(qs(path), QMimeDatabase::MatchExtension));
    return icon.isNull() ? QIcon::fromTheme(QStringLiteral("unknown")) : icon;
  }
  if (is_shell_namespace_target(path)) {
    const auto app_id = apps_folder_app_id(path);
    const auto desktop_id = app_id ? desktop_id_from_app_id(*app_id) : std::nullopt;
    const auto file = desktop_id ? find_desktop_entry(*desktop_id, application_dirs()) : std::nullopt;
    // Identifier lists and other shell locations have no icon here.
    return file ? icon_of_desktop_entry(*file) : QIcon();
  }
  const QFileInfo info(qs(path));
  if (!info.exists()) return {};
  if (info.isFile() && info.suffix() == QStringLiteral("desktop")) {
    if (auto icon = icon_of_desktop_entry(std::filesystem::path(std::string(path))); !icon.isNull()) return icon;
  }
  return icon_of_mime(mimes.mimeTypeForFile(info));
}

// Exactly size x size: a smaller or non-square image is scaled to fit and centred.
QImage fit(QImage image, int size) {
  if (image.isNull()) return {};
  if (image.width() != size || image.height() != size) {
    const QImage scaled = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage canvas(size, size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.drawImage((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
    p.end();
    image = canvas;
  }
  return image.convertToFormat(QImage::Format_RGBA8888);
}

QImage render(const QIcon& icon, int size) { return fit(icon.pixmap(QSize(size, size), 1.0).toImage(), size); }

// The window's own icon in the smallest size that covers `size`, else its largest; without one,
// the icon of its application's desktop entry.
QImage render_window_icon(std::uint64_t window, int size) {
  const std::vector<linux_desktop::WindowIcon> icons = linux_desktop::window_icons(window);
  const auto side = [](const linux_desktop::WindowIcon& i) { return static_cast<int>(std::max(i.width, i.height)); };
  const linux_desktop::WindowIcon* best = nullptr;
  for (const auto& icon : icons) {
    const bool covers = side(icon) >= size;
    if (best == nullptr || (covers && (side(*best) < size || side(icon) < side(*best))) ||
        (!covers && side(*best) < size && side(icon) > side(*best)))
      best = &icon;
  }
  if (best != nullptr) {
    QImage image(static_cast<int>(best->width), static_cast<int>(best->height), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
      std::memcpy(image.scanLine(y), best->argb.data() + static_cast<std::size_t>(y) * best->width, best->width * 4);
    return fit(std::move(image), size);
  }
  const auto entry = find_window_desktop_entry(linux_desktop::window_application(window), application_dirs());
  return entry ? render(icon_of_desktop_entry(*entry), size) : QImage();
}

}  // namespace

std::optional<RgbaImage> load_shell_icon_rgba(std::string_view path, bool by_type_only, std::uint32_t size) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return std::nullopt;
  const int px = static_cast<int>(std::clamp<std::uint32_t>(size, 1, kMaxShellIconSize));
  std::lock_guard lock(g_icon_mutex);
  QImage image;
  if (const auto window = by_type_only ? std::nullopt : linux_desktop::window_of_icon_source(path)) {
    image = render_window_icon(*window, px);
  } else if (const QIcon icon = find_icon(path, by_type_only); !icon.isNull()) {
    image = render(icon, px);
  }
  if (image.isNull()) return std::nullopt;
  RgbaImage out;
  out.width = static_cast<std::uint32_t>(image.width());
  out.height = static_cast<std::uint32_t>(image.height());
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(out.pixels.data() + static_cast<std::size_t>(y) * out.width * 4, image.constScanLine(y), out.width * 4);
  return out;
}

// Icon resources inside program files have no counterpart on this desktop.
std::optional<RgbaImage> load_indexed_icon_rgba(std::string_view, std::int32_t) { return std::nullopt; }

}  // namespace vemra::platform
