// A stand-in for an installed program on Windows, built once per version: it appends
// "version <V> <its own path>" to the file named by VEMRA_PROBE_LOG, then, when VEMRA_PROBE_HOLD
// names a file, keeps running until that file exists, as a program still in use does.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  char self_utf8[4 * MAX_PATH];
  WideCharToMultiByte(CP_UTF8, 0, self, -1, self_utf8, sizeof self_utf8, nullptr, nullptr);
  if (const wchar_t* log = _wgetenv(L"VEMRA_PROBE_LOG")) {
    if (FILE* f = _wfopen(log, L"ab")) {
      std::fprintf(f, "version %s %s\n", VEMRA_PROBE_VERSION, self_utf8);
      std::fclose(f);
    }
  }
  const wchar_t* hold = _wgetenv(L"VEMRA_PROBE_HOLD");
  if (hold == nullptr) return 0;
  // Ends by itself after two minutes, so a failed test leaves nothing running.
  for (int i = 0; i < 12000 && GetFileAttributesW(hold) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(10);
  return 0;
}
