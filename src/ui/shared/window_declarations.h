// What the two window classes declare alike: the callback slot (the window raises it, program
// code registers the one handler) and the member declarations of their property and callback
// lists (X-macros).
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace vemra::ui {

// One handler at most. While it runs the slot is empty, so a callback raised again from inside
// its own handler does nothing.
template <class Sig>
class Callback;

template <class R, class... A>
class Callback<R(A...)> {
 public:
  void set(std::function<R(A...)> handler) { slot_ = std::move(handler); }

  template <class... Args>
  R invoke(Args&&... args) {
    std::function<R(A...)> handler = std::move(slot_);
    slot_ = nullptr;
    if (!handler) return R();
    if constexpr (std::is_void_v<R>) {
      handler(std::forward<Args>(args)...);
      if (!slot_) slot_ = std::move(handler);
    } else {
      R result = handler(std::forward<Args>(args)...);
      if (!slot_) slot_ = std::move(handler);
      return result;
    }
  }

 private:
  std::function<R(A...)> slot_;
};

// Member declarations for the property and callback lists of a window class (X-macros).
#define VEMRA_WINDOW_DECLARE_WRITTEN(type, name) \
  type get_##name() const;                       \
  void set_##name(type value);
#define VEMRA_WINDOW_DECLARE_MODEL(type, name)   \
  std::shared_ptr<type> get_##name() const;      \
  void set_##name(std::shared_ptr<type> model);
#define VEMRA_WINDOW_DECLARE_CALLBACK(name, ...)                                          \
  void on_##name(std::function<__VA_ARGS__> handler) { name##_.set(std::move(handler)); } \
  template <class... Args>                                                                \
  auto invoke_##name(Args&&... args) {                                                    \
    return name##_.invoke(std::forward<Args>(args)...);                                   \
  }

}  // namespace vemra::ui
