#include <windows.h>
#include <aclapi.h>
#include <namespaceapi.h>
#include <sddl.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/single_instance.h"
#include "platform/win_util.h"
#include "platform/windows/single_instance_windows_p.h"

namespace vemra {
namespace {

constexpr const char* kCreateFailed = "Windows could not create the single-instance mutex";

// The TokenUser block of this process (the user's SID inside); empty when it cannot be read.
std::vector<unsigned char> token_user() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  windows::OwnedHandle owned(token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<unsigned char> buffer(size);
  if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
  return buffer;
}

PSID user_sid(std::vector<unsigned char>& token) { return reinterpret_cast<TOKEN_USER*>(token.data())->User.Sid; }

std::wstring sid_text(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return {};
  std::wstring out(text);
  LocalFree(text);
  return out;
}

// A security descriptor made from SDDL, freed when it goes.
class SecurityDescriptor {
 public:
  explicit SecurityDescriptor(const std::wstring& sddl) {
    ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd_, nullptr);
  }
  ~SecurityDescriptor() {
    if (sd_ != nullptr) LocalFree(sd_);
  }
  SecurityDescriptor(const SecurityDescriptor&) = delete;
  SecurityDescriptor& operator=(const SecurityDescriptor&) = delete;
  PSECURITY_DESCRIPTOR get() const { return sd_; }

 private:
  PSECURITY_DESCRIPTOR sd_ = nullptr;
};

// The private namespace whose boundary holds the user's SID: only a process of this user can
// create or open it, so no other account can take the name first. Null where the system has
// no private namespaces.
HANDLE user_namespace(PSID sid, SECURITY_ATTRIBUTES& security) {
  HANDLE boundary = CreateBoundaryDescriptorW(windows::kSingleInstanceNamespace, 0);
  if (boundary == nullptr) return nullptr;
  HANDLE space = nullptr;
  if (AddSIDToBoundaryDescriptor(&boundary, sid)) {
    space = CreatePrivateNamespaceW(&security, boundary, windows::kSingleInstanceNamespace);
    if (space == nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
      space = OpenPrivateNamespaceW(boundary, windows::kSingleInstanceNamespace);
    }
  }
  DeleteBoundaryDescriptor(boundary);
  return space;
}

// Why a mutex found under our name is not this user's own; nothing when it is.
std::optional<std::string> foreign_owner(HANDLE object, PSID sid) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  const DWORD read =
      GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &sd);
  std::optional<std::string> reason;
  if (read != ERROR_SUCCESS) {
    reason = "whose owner cannot be read: " + windows::windows_error_text(read);
  } else if (owner == nullptr) {
    reason = "without an owner";
  } else if (!EqualSid(owner, sid)) {
    const std::wstring text = sid_text(owner);
    reason = "owned by " + (text.empty() ? std::string("another account") : windows::utf8_from_wide(text)) +
             ", not by this user";
  }
  if (sd != nullptr) LocalFree(sd);
  return reason;
}

}  // namespace

namespace windows {

std::wstring single_instance_security_sddl(const std::wstring& sid) { return L"O:" + sid + L"D:P(A;;GA;;;" + sid + L")"; }

std::wstring session_single_instance_name(const std::wstring& sid) { return L"Local\\Vemra.SingleInstance." + sid; }

}  // namespace windows

void SingleInstance::release() {
  if (!held_) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  if (scope_ != 0) ClosePrivateNamespace(reinterpret_cast<HANDLE>(scope_), 0);
  held_ = false;
}

Result<std::optional<SingleInstance>> acquire_single_instance() {
  auto token = token_user();
  if (token.empty()) return windows::last_windows_error("Windows could not read the user of the single-instance mutex");
  const PSID sid = user_sid(token);
  const std::wstring text = sid_text(sid);
  if (text.empty()) return windows::last_windows_error("Windows could not read the user of the single-instance mutex");
  // Owned by this user and open to this user alone.
  const SecurityDescriptor sd(windows::single_instance_security_sddl(text));
  if (sd.get() == nullptr) return Error(kCreateFailed, windows::last_windows_error("build its security"));
  SECURITY_ATTRIBUTES security{sizeof security, sd.get(), FALSE};
  const HANDLE space = user_namespace(sid, security);
  // Without private namespaces: this session's namespace, where a mutex of another owner is a
  // squatter, not a running launcher.
  const std::wstring name = space != nullptr ? std::wstring(windows::kSingleInstanceNamespace) + L"\\SingleInstance"
                                             : windows::session_single_instance_name(text);
  HANDLE mutex = CreateMutexW(&security, TRUE, name.c_str());
  const DWORD created = GetLastError();
  if (mutex == nullptr) {
    if (space != nullptr) ClosePrivateNamespace(space, 0);
    return Error(kCreateFailed, windows::windows_error(windows::utf8_from_wide(name), created));
  }
  if (created == ERROR_ALREADY_EXISTS) {
    // Inside the private namespace only this user can have made it.
    const std::optional<std::string> foreign = space != nullptr ? std::nullopt : foreign_owner(mutex, sid);
    CloseHandle(mutex);
    if (space != nullptr) ClosePrivateNamespace(space, 0);
    if (foreign) {
      return Error(kCreateFailed, Error("its name " + windows::utf8_from_wide(name) + " is taken by a mutex " + *foreign));
    }
    return std::optional<SingleInstance>();
  }
  return std::optional<SingleInstance>(
      SingleInstance(reinterpret_cast<std::intptr_t>(mutex), reinterpret_cast<std::intptr_t>(space)));
}

}  // namespace vemra
