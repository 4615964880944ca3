#include "utils/result.h"

#include <cstring>

namespace vemra {

namespace {
std::string describe_errno(int code) {
  char buf[256];
  // The GNU form returns a pointer that may or may not be buf; the XSI form fills buf.
#if defined(_WIN32)
  const char* text = strerror_s(buf, sizeof buf, code) == 0 ? buf : "unknown error";
#elif defined(__GLIBC__) && defined(_GNU_SOURCE)
  const char* text = strerror_r(code, buf, sizeof buf);
#else
  const char* text = strerror_r(code, buf, sizeof buf) == 0 ? buf : "unknown error";
#endif
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}
}  // namespace

Error Error::from_errno(int code) {
  Error e(describe_errno(code));
  e.os_code_ = code;
  return e;
}

Error Error::from_errno(std::string_view context, int code) {
  Error e(std::string(context) + ": " + describe_errno(code));
  e.os_code_ = code;
  return e;
}

std::string Error::chain() const {
  std::string out = message_;
  for (const Error* c = cause(); c != nullptr; c = c->cause()) {
    out += ": ";
    out += c->message_;
  }
  return out;
}

}  // namespace vemra
