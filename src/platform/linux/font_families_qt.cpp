#include "platform/font_families.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QString>

#include <mutex>

namespace vemra::platform {

namespace {

std::mutex g_families_mutex;
std::vector<std::string>* g_families = nullptr;  // filled once, never freed

}  // namespace

// The toolkit's font database, asked once per process.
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

}  // namespace vemra::platform
