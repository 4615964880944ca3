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
#include "platform/shell_icon.h"
#include "platform/shell_launch.h"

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

// Exactly size x size: a smaller or non-square rendering is scaled to fit and centred.
QImage render(const QIcon& icon, int size) {
  QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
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

}  // namespace

std::optional<RgbaImage> load_shell_icon_rgba(std::string_view path, bool by_type_only, std::uint32_t size) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return std::nullopt;
  const int px = static_cast<int>(std::clamp<std::uint32_t>(size, 1, kMaxShellIconSize));
  std::lock_guard lock(g_icon_mutex);
  const QIcon icon = find_icon(path, by_type_only);
  if (icon.isNull()) return std::nullopt;
  const QImage image = render(icon, px);
  if (image.isNull()) return std::nullopt;
  RgbaImage out;
  out.width = static_cast<std::uint32_t>(image.width());
  out.height = static_cast<std::uint32_t>(image.height());
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(out.pixels.data() + static_cast<std::size_t>(y) * out.width * 4, image.constScanLine(y), out.width * 4);
  return out;
}

}  // namespace vemra::platform
