#include "platform/linux/font_families_qt.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QString>

#include <mutex>

#include "platform/font_families.h"

namespace vemra::platform {

namespace {

std::mutex g_families_mutex;
std::vector<std::string>* g_families = nullptr;  // filled once, never freed

}  // namespace

const std::vector<std::string>& installed_font_families() {
  static const std::vector<std::string> none;
  std::lock_guard lock(g_families_mutex);
  if (g_families) return *g_families;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return none;
  std::vector<std::string> faces;
  for (const QString& family : QFontDatabase::families()) faces.push_back(family.toStdString());
  g_families = new std::vector<std::string>(sorted_font_families(faces));
  return *g_families;
}

namespace linux_desktop {

void warm_up_font_database(const PostToUiLoop& post, UiTask apply_font) {
  (void)installed_font_families();
  if (post && apply_font) post(std::move(apply_font));
}

}  // namespace linux_desktop
}  // namespace vemra::platform
