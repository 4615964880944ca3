// Where the Windows single-instance mutex lives, for the tests that play another user.
#pragma once

#include <string>

namespace vemra::windows {

// The private namespace (and its boundary's name) that holds the mutex "SingleInstance".
inline constexpr wchar_t kSingleInstanceNamespace[] = L"Vemra";

// Owner and only grantee: the user's SID (text form).
std::wstring single_instance_security_sddl(const std::wstring& sid);

// The mutex's name in the session's namespace, used where private namespaces are missing.
std::wstring session_single_instance_name(const std::wstring& sid);

}  // namespace vemra::windows
