// What every caller of the Windows Runtime here shares: owned strings, interface queries and the
// collection and storage-item interfaces, which this tool chain has no headers for (declared from
// their documented IIDs and method order; methods not called hold their vtable slots only).
// Windows only; beside the platform interface because the file-search back end calls it too.
#pragma once

#include <windows.h>
#include <inspectable.h>
#include <winstring.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win_util.h"

namespace vemra::windows {

// IInspectable's IID, which no import library of this tool chain defines.
inline constexpr GUID kIInspectable = {0xaf86e2e0, 0xb12d, 0x4c6a, {0x9c, 0x5a, 0xd7, 0xaa, 0x65, 0x10, 0x1e, 0x90}};

// IAsyncInfo's IID (the interface is asyncinfo.h's), likewise in no import library.
inline constexpr GUID kIAsyncInfo = {0x00000036, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// A Windows Runtime string deleted when it goes.
class HString {
 public:
  HString() = default;
  explicit HString(std::wstring_view text) {
    if (FAILED(WindowsCreateString(text.data(), static_cast<UINT32>(text.size()), &h_))) h_ = nullptr;
  }
  ~HString() {
    if (h_ != nullptr) WindowsDeleteString(h_);
  }
  HString(const HString&) = delete;
  HString& operator=(const HString&) = delete;
  HSTRING get() const { return h_; }
  HSTRING* put() {
    if (h_ != nullptr) WindowsDeleteString(h_);
    h_ = nullptr;
    return &h_;
  }
  std::wstring_view view() const {
    UINT32 n = 0;
    const wchar_t* raw = WindowsGetStringRawBuffer(h_, &n);
    return raw == nullptr ? std::wstring_view() : std::wstring_view(raw, n);
  }
  // Invalid UTF-16 replaced.
  std::string text() const { return utf8_from_wide(view()); }

 private:
  HSTRING h_ = nullptr;
};

template <class T, class From>
bool query(From* from, const GUID& iid, ComPtr<T>& to) {
  return from != nullptr && SUCCEEDED(from->QueryInterface(iid, to.put_void())) && to;
}

// A text property: nothing when the call fails.
template <class T, class Getter>
std::optional<std::string> text_of(T* object, Getter getter) {
  HString value;
  if (object == nullptr || FAILED((object->*getter)(value.put()))) return std::nullopt;
  return value.text();
}

// The collections come back as the parameterised interfaces themselves, so their slots are
// called without asking for them by IID (except where an IID is given beside the use).
template <class T>
struct IVectorView : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE GetAt(UINT32, T**) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Size(UINT32*) = 0;
};
template <class T>
struct IIterator : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Current(T**) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HasCurrent(boolean*) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveNext(boolean*) = 0;
};
template <class T>
struct IIterable : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE First(IIterator<T>**) = 0;
};

inline constexpr GUID kIStorageItem = {0x4207a996, 0xca2f, 0x42f7, {0xbd, 0xe8, 0x8b, 0x10, 0x45, 0x7a, 0x7f, 0x30}};
struct IStorageItem : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE RenameAsyncOverloadDefaultOptions(HSTRING, IInspectable**) = 0;
  virtual HRESULT STDMETHODCALLTYPE RenameAsync(HSTRING, std::int32_t, IInspectable**) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteAsyncOverloadDefaultOptions(IInspectable**) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteAsync(std::int32_t, IInspectable**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBasicPropertiesAsync(IInspectable**) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Name(HSTRING*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Path(HSTRING*) = 0;
};

// The Windows Runtime in the multi-threaded apartment.
class RuntimeApartment : public ApartmentScope {
 public:
  RuntimeApartment();
};

}  // namespace vemra::windows
