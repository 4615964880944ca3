#include "ui/shared/image_registry_p.h"

#include <QImage>

namespace vemra::ui {

LauncherImageRegistry& LauncherImageRegistry::instance() {
  static LauncherImageRegistry registry;
  return registry;
}

QString LauncherImageRegistry::url_for(const LauncherImage& image) {
  if (!image || image->isNull() || image->width() <= 0) return QString();
  std::lock_guard lock(mutex_);
  auto found = by_address_.find(image.get());
  if (found != by_address_.end()) {
    auto entry = by_id_.find(found->second);
    // The same address may belong to a new picture once the old one is gone.
    if (entry != by_id_.end() && entry->second.lock() == image)
      return QStringLiteral("image://vemra/%1").arg(found->second);
  }
  if (by_id_.size() >= 256 && by_id_.size() % 256 == 0) drop_expired_locked();
  const std::uint64_t id = next_id_++;
  by_id_[id] = image;
  by_address_[image.get()] = id;
  return QStringLiteral("image://vemra/%1").arg(id);
}

QImage LauncherImageRegistry::lookup(const QString& id) const {
  bool ok = false;
  const std::uint64_t key = id.section(QLatin1Char('?'), 0, 0).toULongLong(&ok);
  if (!ok) return QImage();
  std::lock_guard lock(mutex_);
  auto entry = by_id_.find(key);
  if (entry == by_id_.end()) return QImage();
  auto image = entry->second.lock();
  return image ? *image : QImage();
}

void LauncherImageRegistry::drop_expired_locked() {
  for (auto it = by_id_.begin(); it != by_id_.end();) {
    if (it->second.expired()) {
      for (auto a = by_address_.begin(); a != by_address_.end(); ++a) {
        if (a->second == it->first) {
          by_address_.erase(a);
          break;
        }
      }
      it = by_id_.erase(it);
    } else {
      ++it;
    }
  }
}

QImage LauncherImageProvider::requestImage(const QString& id, QSize* size, const QSize& requested_size) {
  QImage image = LauncherImageRegistry::instance().lookup(id);
  if (size) *size = image.size();
  if (!image.isNull() && requested_size.isValid() && requested_size.width() > 0 && requested_size.height() > 0)
    image = image.scaled(requested_size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image;
}

}  // namespace vemra::ui
