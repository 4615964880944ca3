// Pictures handed to the window travel as "image://vemra/<id>" addresses that the window's
// image provider resolves; the registry holds them weakly, so the application owns them.
#pragma once

#include <QQuickImageProvider>
#include <QString>

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "ui/shared/view_records.h"

namespace vemra::ui {

inline constexpr const char* kLauncherImageProvider = "vemra";

class LauncherImageRegistry {
 public:
  static LauncherImageRegistry& instance();

  // The address of the picture; "" for no picture or an empty one.
  QString url_for(const LauncherImage& image);
  // The picture behind an id (the part after "image://vemra/"), or a null image.
  QImage lookup(const QString& id) const;

 private:
  void drop_expired_locked();

  mutable std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::unordered_map<std::uint64_t, std::weak_ptr<const QImage>> by_id_;
  std::unordered_map<const QImage*, std::uint64_t> by_address_;
};

class LauncherImageProvider final : public QQuickImageProvider {
 public:
  LauncherImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
  QImage requestImage(const QString& id, QSize* size, const QSize& requested_size) override;
};

}  // namespace vemra::ui
