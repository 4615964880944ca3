// The "windows-index" back end on Windows: the Windows Search index through the Windows Runtime
// storage query classes, every local volume at once, polled until each answers.
#include <windows.h>
#include <asyncinfo.h>
#include <roapi.h>

#include <optional>
#include <thread>
#include <utility>

#include "providers/dynamic/windows_index_winrt_p.h"
#include "utils/native_path.h"
#include "utils/text.h"

namespace vemra::file_search {
namespace {

using windows::ComPtr;
using windows::HString;

constexpr auto kPollInterval = std::chrono::milliseconds(10);

Error platform_error(HRESULT hr) { return Error(windows::hresult_text(hr)); }

Error step_error(std::string context, HRESULT hr) { return Error(std::move(context), platform_error(hr)); }

template <class T>
struct Pending {
  std::string root;
  ComPtr<IAsyncOperation<T>> operation;
};

template <class T>
struct Finished {
  std::string root;
  ComPtr<T> result;            // when it succeeded
  std::optional<Error> error;  // when it failed
};

bool stop_asked(const FileSearchCancelCheck& cancel) { return cancel && cancel().has_value(); }

// Polls the operations every 10 ms until all ended or the check answers a message; those still
// running then are cancelled and left out.
template <class T>
std::vector<Finished<T>> await_volume_operations(std::vector<Pending<T>> pending, std::string_view label,
                                                 const FileSearchCancelCheck& cancel) {
  std::vector<Finished<T>> finished;
  bool stopped = false;
  auto take = [&](std::size_t i) {
    Pending<T> taken = std::move(pending[i]);
    if (i + 1 != pending.size()) pending[i] = std::move(pending.back());
    pending.pop_back();
    return taken;
  };
  while (!pending.empty() && !(stopped = stop_asked(cancel))) {
    for (std::size_t i = 0; i < pending.size();) {
      if ((stopped = stop_asked(cancel))) break;
      ComPtr<IAsyncInfo> info;
      AsyncStatus status = Started;
      HRESULT hr = pending[i].operation->QueryInterface(windows::kIAsyncInfo, info.put_void());
      if (SUCCEEDED(hr) && !info) hr = E_NOINTERFACE;
      if (SUCCEEDED(hr)) hr = info->get_Status(&status);
      if (FAILED(hr)) {
        Pending<T> gone = take(i);
        finished.push_back({gone.root, {},
                            step_error("check Windows Search " + std::string(label) + " for " + gone.root, hr)});
        continue;
      }
      if (status == Started) {
        ++i;
        continue;
      }
      Pending<T> done = take(i);
      ComPtr<T> result;
      hr = done.operation->GetResults(result.put());
      if (SUCCEEDED(hr) && !result) hr = E_POINTER;
      if (FAILED(hr)) {
        finished.push_back({done.root, {},
                            step_error("complete Windows Search " + std::string(label) + " for " + done.root, hr)});
      } else {
        finished.push_back({done.root, std::move(result), std::nullopt});
      }
    }
    if (!pending.empty() && !stopped) std::this_thread::sleep_for(kPollInterval);
  }
  for (Pending<T>& left : pending) {
    ComPtr<IAsyncInfo> info;
    if (SUCCEEDED(left.operation->QueryInterface(windows::kIAsyncInfo, info.put_void())) && info) info->Cancel();
  }
  return finished;
}

// Starts the listing of the files a volume's query finds; the query is released either way.
Result<ComPtr<FileListing>> windows_search_step(Result<ComPtr<IStorageFileQueryResult>> created, std::size_t files,
                                                const std::string& root) {
  if (!created.ok()) return created.error();
  ComPtr<IStorageFileQueryResult> query = std::move(*created);
  ComPtr<FileListing> listing;
  HRESULT hr = query->GetFilesAsync(0, static_cast<UINT32>(files), listing.put());
  if (SUCCEEDED(hr) && !listing) hr = E_POINTER;
  if (FAILED(hr)) return step_error("start indexed file query for " + root, hr);
  return listing;
}

Result<ComPtr<IStorageFileQueryResult>> create_file_query(IInspectable* folder, IQueryOptions* options,
                                                          const std::string& root) {
  ComPtr<IStorageFolderQueryOperations> operations;
  ComPtr<IStorageFileQueryResult> query;
  HRESULT hr = folder->QueryInterface(kIStorageFolderQueryOperations, operations.put_void());
  if (SUCCEEDED(hr) && !operations) hr = E_NOINTERFACE;
  if (SUCCEEDED(hr)) hr = operations->CreateFileQueryWithOptions(options, query.put());
  if (SUCCEEDED(hr) && !query) hr = E_POINTER;
  if (FAILED(hr)) return step_error("create indexed file query for " + root, hr);
  return query;
}

// The files of one volume's answer, in its order; a file whose path cannot be read is skipped,
// a failing step of the walk ends it. A view that cannot be walked at all gives no files.
void walk_listed_files(FileList* files, std::vector<FileSearchEntry>& out) {
  ComPtr<windows::IIterable<IInspectable>> iterable;
  ComPtr<windows::IIterator<IInspectable>> it;
  if (!windows::query(files, kIIterableOfStorageFile, iterable) || FAILED(iterable->First(it.put())) || !it) return;
  boolean has = false;
  for (HRESULT hr = it->get_HasCurrent(&has); SUCCEEDED(hr) && has; hr = it->MoveNext(&has)) {
    ComPtr<IInspectable> file;
    if (FAILED(it->get_Current(file.put()))) return;
    ComPtr<windows::IStorageItem> item;
    HString path;
    if (!windows::query(file.get(), windows::kIStorageItem, item) || FAILED(item->get_Path(path.put()))) continue;
    std::string text = path.text();
    std::string name = index_entry_name(text);
    out.push_back({std::move(name), std::move(text)});
  }
}

}  // namespace

std::vector<std::filesystem::path> local_volume_roots() {
  std::vector<std::filesystem::path> roots;
  const DWORD drives = GetLogicalDrives();
  for (int bit = 0; bit < 26; ++bit) {
    if ((drives & (DWORD{1} << bit)) == 0) continue;
    const wchar_t root[] = {static_cast<wchar_t>(L'A' + bit), L':', L'\\', L'\0'};
    const UINT type = GetDriveTypeW(root);
    if (type == DRIVE_FIXED || (type == DRIVE_REMOVABLE && bit >= 2)) roots.emplace_back(root);
  }
  return roots;
}

IndexRuntime system_index_runtime() {
  IndexRuntime runtime;
  runtime.create_query_options = [](IQueryOptions** options) {
    const HString name(L"Windows.Storage.Search.QueryOptions");
    ComPtr<IInspectable> instance;
    HRESULT hr = RoActivateInstance(name.get(), instance.put());
    if (SUCCEEDED(hr) && !instance) hr = E_POINTER;
    if (FAILED(hr)) return hr;
    return instance->QueryInterface(kIQueryOptions, reinterpret_cast<void**>(options));
  };
  runtime.folder_statics = [](IStorageFolderStatics** statics) {
    const HString name(L"Windows.Storage.StorageFolder");
    return RoGetActivationFactory(name.get(), kIStorageFolderStatics, reinterpret_cast<void**>(statics));
  };
  runtime.roots = local_volume_roots();
  return runtime;
}

Result<std::vector<FileSearchEntry>> query_windows_search_index(std::string_view query, std::uint64_t offset,
                                                                std::uint64_t count,
                                                                const FileSearchCancelCheck& cancel) {
  return query_index_runtime(system_index_runtime(), query, offset, count, cancel);
}

Result<std::vector<FileSearchEntry>> query_index_runtime(const IndexRuntime& runtime, std::string_view query,
                                                         std::uint64_t offset, std::uint64_t count,
                                                         const FileSearchCancelCheck& cancel) {
  const std::string trimmed = trim(query);
  if (trimmed.empty() || offset > kMaxIndexOffset) return std::vector<FileSearchEntry>{};
  auto stopped = [&]() -> std::optional<Error> {
    if (!cancel) return std::nullopt;
    if (auto stop = cancel()) return file_search_stopped(*stop);
    return std::nullopt;
  };
  if (auto stop = stopped()) return *stop;
  const windows::RuntimeApartment apartment;
  if (!apartment.ok()) return step_error("initialize Windows Runtime", apartment.result());

  ComPtr<IQueryOptions> options;
  HRESULT hr = runtime.create_query_options(options.put());
  if (SUCCEEDED(hr) && !options) hr = E_POINTER;
  if (FAILED(hr)) return step_error("create Windows Search query", hr);
  if (FAILED(hr = options->put_FolderDepth(kFolderDepthDeep))) {
    return step_error("enable recursive Windows Search query", hr);
  }
  if (FAILED(hr = options->put_IndexerOption(kIndexerOnlyUseIndexer))) {
    return step_error("require the Windows Search index", hr);
  }
  const HString filter(windows::wide_from_utf8(windows_search_filter(trimmed)));
  if (FAILED(hr = options->put_UserSearchFilter(filter.get()))) {
    return step_error("set Windows Search file-name filter", hr);
  }
  const std::size_t files = index_files_per_root(offset, count);

  std::vector<std::string> failures;
  std::vector<Pending<IInspectable>> lookups;
  ComPtr<IStorageFolderStatics> folders;
  HRESULT statics = runtime.folder_statics(folders.put());
  if (SUCCEEDED(statics) && !folders) statics = E_NOINTERFACE;
  for (const std::filesystem::path& root : runtime.roots) {
    const std::string text = path_text(root);
    ComPtr<FolderLookup> lookup;
    hr = statics;
    if (SUCCEEDED(hr)) {
      const HString wide(root.native());
      hr = folders->GetFolderFromPathAsync(wide.get(), lookup.put());
      if (SUCCEEDED(hr) && !lookup) hr = E_POINTER;
    }
    if (FAILED(hr)) {
      failures.push_back(text + ": " + platform_error(hr).chain());
    } else {
      lookups.push_back({text, std::move(lookup)});
    }
  }
  auto opened = await_volume_operations(std::move(lookups), "folder lookup", cancel);
  if (auto stop = stopped()) return *stop;

  std::vector<Pending<FileList>> listings;
  for (Finished<IInspectable>& folder : opened) {
    Result<ComPtr<FileListing>> started = folder.error
        ? Result<ComPtr<FileListing>>(std::move(*folder.error))
        : windows_search_step(create_file_query(folder.result.get(), options.get(), folder.root), files, folder.root);
    if (!started.ok()) {
      failures.push_back(folder.root + ": " + started.error().chain());
    } else {
      listings.push_back({folder.root, std::move(*started)});
    }
  }
  opened.clear();
  auto answered_lists = await_volume_operations(std::move(listings), "file query", cancel);
  if (auto stop = stopped()) return *stop;

  std::vector<FileSearchEntry> entries;
  bool answered = false;
  for (Finished<FileList>& list : answered_lists) {
    if (list.error) {
      failures.push_back(list.root + ": " + list.error->chain());
      continue;
    }
    answered = true;
    walk_listed_files(list.result.get(), entries);
  }
  return merge_index_answers(std::move(entries), answered, failures, offset, count);
}

}  // namespace vemra::file_search
