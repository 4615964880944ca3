// A stand-in for Everything's window that another process of the tests runs:
//   vemra_everything_stub CLASS MODE LOG [FOLDER|NAME ...]
// registers a window of the class CLASS and answers each Unicode query (WM_COPYDATA 18) as the
// service does: with a result list (version 2) sent to the query's reply window, holding the
// given items whose name contains the search text (any ASCII case), sorted by name, from the
// query's offset, at most its maximum. The item "broken" is listed with its data outside the
// list. MODE "silent" never answers; "close" closes the reply window instead. Before answering,
// the query's fields are written to LOG as one line.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Item {
  std::wstring folder;
  std::wstring name;
  bool broken = false;
};

struct Pending {
  HWND reply = nullptr;
  DWORD reply_id = 0;
  DWORD offset = 0;
  DWORD max_results = 0;
  DWORD request_flags = 0;
  std::wstring search;
};

std::wstring g_mode;
std::wstring g_log;
std::vector<Item> g_items;
std::vector<Pending> g_pending;
constexpr UINT kAnswerMessage = WM_APP + 1;

std::wstring lower(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return text;
}

void put(std::vector<BYTE>& out, DWORD word) {
  const auto* bytes = reinterpret_cast<const BYTE*>(&word);
  out.insert(out.end(), bytes, bytes + 4);
}

void put_text(std::vector<BYTE>& out, const std::wstring& text) {
  put(out, static_cast<DWORD>(text.size()));
  const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
  out.insert(out.end(), bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
}

void write_log(const Pending& q, DWORD search_flags, DWORD sort_type) {
  char utf8[4096] = {};
  WideCharToMultiByte(CP_UTF8, 0, q.search.c_str(), -1, utf8, sizeof utf8 - 1, nullptr, nullptr);
  const std::string line = std::string("search=") + utf8 + "|search_flags=" + std::to_string(search_flags) +
                           "|offset=" + std::to_string(q.offset) + "|max=" + std::to_string(q.max_results) +
                           "|request=" + std::to_string(q.request_flags) + "|sort=" + std::to_string(sort_type) +
                           "\n";
  // Written beside, then renamed: the test sees the whole line or none.
  const std::wstring part = g_log + L".part";
  FILE* f = _wfopen(part.c_str(), L"wb");
  if (f == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), f);
  std::fclose(f);
  MoveFileExW(part.c_str(), g_log.c_str(), MOVEFILE_REPLACE_EXISTING);
}

void answer(const Pending& q, HWND self) {
  std::vector<const Item*> hits;
  const std::wstring needle = lower(q.search);
  for (const Item& item : g_items) {
    if (item.broken || lower(item.name).find(needle) != std::wstring::npos) hits.push_back(&item);
  }
  std::stable_sort(hits.begin(), hits.end(), [](const Item* a, const Item* b) { return lower(a->name) < lower(b->name); });
  std::vector<const Item*> page;
  for (std::size_t i = q.offset; i < hits.size() && page.size() < q.max_results; ++i) page.push_back(hits[i]);

  const std::size_t header = 5 * 4 + page.size() * 8;
  std::vector<BYTE> data;
  std::vector<DWORD> offsets;
  for (const Item* item : page) {
    offsets.push_back(item->broken ? 0x7fffffff : static_cast<DWORD>(header + data.size()));
    if (item->broken) continue;
    if (q.request_flags & 1) put_text(data, item->name);
    if (q.request_flags & 2) put_text(data, item->folder);
  }
  std::vector<BYTE> list;
  put(list, static_cast<DWORD>(hits.size()));
  put(list, static_cast<DWORD>(page.size()));
  put(list, q.offset);
  put(list, q.request_flags & 3);
  put(list, 1);
  for (std::size_t i = 0; i < page.size(); ++i) {
    put(list, 0);
    put(list, offsets[i]);
  }
  list.insert(list.end(), data.begin(), data.end());
  COPYDATASTRUCT reply{};
  reply.dwData = q.reply_id;
  reply.cbData = static_cast<DWORD>(list.size());
  reply.lpData = list.data();
  SendMessageW(q.reply, WM_COPYDATA, reinterpret_cast<WPARAM>(self), reinterpret_cast<LPARAM>(&reply));
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (data->dwData != 18 || data->cbData < 7 * 4 + 2) return FALSE;
    const auto* words = static_cast<const DWORD*>(data->lpData);
    Pending q;
    q.reply = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(words[0]));
    q.reply_id = words[1];
    q.offset = words[3];
    q.max_results = words[4];
    q.request_flags = words[5];
    const auto* text = reinterpret_cast<const wchar_t*>(words + 7);
    const std::size_t units = (data->cbData - 7 * 4) / sizeof(wchar_t);
    q.search.assign(text, wcsnlen(text, units));
    write_log(q, words[2], words[6]);
    // Answered from the message loop, after this send has returned, as the service does.
    g_pending.push_back(q);
    PostMessageW(window, kAnswerMessage, 0, 0);
    return TRUE;
  }
  if (message == kAnswerMessage) {
    std::vector<Pending> pending;
    pending.swap(g_pending);
    for (const Pending& q : pending) {
      if (g_mode == L"answer") answer(q, window);
      if (g_mode == L"close") PostMessageW(q.reply, WM_CLOSE, 0, 0);
    }
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 2;
  g_mode = argv[2];
  g_log = argv[3];
  for (int i = 4; i < argc; ++i) {
    const std::wstring arg = argv[i];
    const auto bar = arg.find(L'|');
    if (arg == L"broken") {
      g_items.push_back({L"", L"broken", true});
    } else if (bar != std::wstring::npos) {
      g_items.push_back({arg.substr(0, bar), arg.substr(bar + 1)});
    }
  }
  WNDCLASSW wc{};
  wc.lpfnWndProc = window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = argv[1];
  if (!RegisterClassW(&wc)) return 1;
  if (CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr) ==
      nullptr) {
    return 1;
  }
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
