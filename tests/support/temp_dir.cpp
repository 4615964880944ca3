#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#ifdef _WIN32
#include <cwchar>
#endif

#include "utils/utf8.h"

namespace vemra::test {

namespace {
#ifdef _WIN32
// Names and values are UTF-8; the narrow environment would read them in the ANSI code page.
std::wstring wide(const std::string& text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = decode_utf8(text, i);
    if (c >= 0x10000) {
      out.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(c));
    }
  }
  return out;
}
#endif

void set_env(const std::string& name, const char* value) {
#ifdef _WIN32
  _wputenv_s(wide(name).c_str(), value ? wide(value).c_str() : L"");
#else
  if (value) setenv(name.c_str(), value, 1);
  else unsetenv(name.c_str());
#endif
}
}  // namespace

TempDir::TempDir() {
  std::random_device rd;
  std::mt19937_64 gen(rd());
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("vemra-test-" + std::to_string(gen()));
    std::error_code ec;
    // create_directory answers false for an existing folder, so two tests never share one.
    if (std::filesystem::create_directory(candidate, ec) && !ec) {
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, ec);
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("could not create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable so they can go.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& relative, const std::string& contents) const {
  auto p = path_ / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << contents;
  return p;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
#ifdef _WIN32
  if (const wchar_t* old = _wgetenv(wide(name_).c_str())) {
    had_old_ = true;
    std::u16string units(old, old + std::wcslen(old));
    old_ = utf16_to_utf8_lossy(units);
  }
#else
  if (const char* old = std::getenv(name_.c_str())) {
    had_old_ = true;
    old_ = old;
  }
#endif
  set_env(name_, value);
}

#ifdef _WIN32
ScopedEnv::ScopedEnv(std::string name, const std::wstring& value)
    : ScopedEnv(std::move(name), utf16_to_utf8_lossy(std::u16string(value.begin(), value.end())).c_str()) {}
#endif

ScopedEnv::~ScopedEnv() {
  set_env(name_, had_old_ ? old_.c_str() : nullptr);
}

}  // namespace vemra::test
