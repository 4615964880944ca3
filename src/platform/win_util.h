// Small pieces every Win32 file shares: UTF-8 and UTF-16 texts, Windows error values, COM set-up
// for the calling thread and owned handles. Windows only; beside the platform interface, as
// winrt.h, because the providers' Windows back ends reach them through it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <windows.h>

#include "utils/result.h"

namespace vemra::windows {

std::wstring wide_from_utf8(std::string_view utf8);
// Invalid UTF-16 (an unpaired surrogate) becomes U+FFFD.
std::string utf8_from_wide(std::wstring_view wide);

// The system's description of a Windows error code, without the trailing line break; without
// one "Windows error N", an HRESULT (severity bit set) in its hexadecimal form 0x8XXXXXXX.
std::string windows_error_text(std::uint32_t code);
// A code in the hexadecimal form people look it up by: "0x80040154".
std::string hex_code(std::uint32_t code);
// An HRESULT as "<description> (0x80040154)", or "HRESULT 0x80040154" when the system has no
// description: the hexadecimal form is the one people look up.
std::string hresult_text(HRESULT hr);
// "<context>: <description> (os error N)" as one flat message.
Error windows_error(std::string_view context, std::uint32_t code);
// The same with GetLastError.
Error last_windows_error(std::string_view context);
// "<context>" over "COM error 0x........" as its cause.
Error com_error(std::string_view context, HRESULT hr);

// An apartment of the calling thread while it lives: what setting it up answered, undone at the
// end only after a success. A thread already in another apartment (RPC_E_CHANGED_MODE) goes on
// in that one.
class ApartmentScope {
 public:
  ~ApartmentScope() {
    if (undo_ != nullptr) undo_();
  }
  ApartmentScope(const ApartmentScope&) = delete;
  ApartmentScope& operator=(const ApartmentScope&) = delete;
  bool ok() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }
  HRESULT result() const { return hr_; }

 protected:
  using Undo = void(WINAPI*)();
  ApartmentScope(HRESULT hr, Undo undo) : hr_(hr), undo_(SUCCEEDED(hr) ? undo : nullptr) {}

 private:
  HRESULT hr_;
  Undo undo_;
};

// COM as a single-threaded apartment.
class ComApartment : public ApartmentScope {
 public:
  ComApartment();
};

// A COM interface pointer released when it goes.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = other.p_;
      other.p_ = nullptr;
    }
    return *this;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T** put() {
    reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }
  void reset() {
    if (p_ != nullptr) p_->Release();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

// A registry key closed when it goes.
class RegistryKey {
 public:
  RegistryKey() = default;
  explicit RegistryKey(HKEY key) : key_(key) {}
  ~RegistryKey() { reset(); }
  RegistryKey(RegistryKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
  RegistryKey& operator=(RegistryKey&& other) noexcept {
    if (this != &other) {
      reset();
      key_ = other.key_;
      other.key_ = nullptr;
    }
    return *this;
  }
  HKEY get() const { return key_; }
  HKEY* put() {
    reset();
    return &key_;
  }
  explicit operator bool() const { return key_ != nullptr; }
  void reset() {
    if (key_ != nullptr) RegCloseKey(key_);
    key_ = nullptr;
  }

 private:
  HKEY key_ = nullptr;
};

// A kernel handle closed when it goes (null and INVALID_HANDLE_VALUE hold nothing).
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE h) : h_(h) {}
  ~OwnedHandle() { reset(); }
  OwnedHandle(OwnedHandle&& other) noexcept : h_(other.h_) { other.h_ = nullptr; }
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
      reset();
      h_ = other.h_;
      other.h_ = nullptr;
    }
    return *this;
  }
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  void reset() {
    if (valid()) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

// The full path of the running program; empty when the system cannot give it.
std::wstring current_program_path();

}  // namespace vemra::windows
