// The Windows Runtime storage query interfaces the "windows-index" back end calls, which this
// tool chain has no headers for: their documented IIDs and method order (methods not called
// hold their vtable slots only). Where the runtime objects come from is a parameter, so the tests
// can stand in for the index, which wine does not have.
#pragma once

#include <windows.h>
#include <inspectable.h>

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/winrt.h"
#include "providers/dynamic/index_query.h"

namespace vemra::file_search {

inline constexpr std::int32_t kFolderDepthDeep = 1;
inline constexpr std::int32_t kIndexerOnlyUseIndexer = 1;

inline constexpr GUID kIQueryOptions = {0x1e5e46ee, 0x0f45, 0x4838, {0xa8, 0xe9, 0xd0, 0x47, 0x9d, 0x44, 0x6c, 0x30}};
struct IQueryOptions : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_FileTypeFilter(IInspectable**) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FolderDepth(std::int32_t*) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_FolderDepth(std::int32_t) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ApplicationSearchFilter(HSTRING*) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ApplicationSearchFilter(HSTRING) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UserSearchFilter(HSTRING*) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UserSearchFilter(HSTRING) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Language(HSTRING*) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Language(HSTRING) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IndexerOption(std::int32_t*) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IndexerOption(std::int32_t) = 0;
};

// IAsyncOperation<T*>; its IAsyncInfo is asked for by IID.
template <class T>
struct IAsyncOperation : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE put_Completed(IUnknown*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Completed(IUnknown**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetResults(T**) = 0;
};

// A StorageFolder is reached through its default interface, IStorageFolder, as IInspectable.
using FolderLookup = IAsyncOperation<IInspectable>;
// IVectorView<StorageFile>, walked through IIterable<StorageFile>.
using FileList = windows::IVectorView<IInspectable>;
using FileListing = IAsyncOperation<FileList>;
// IIterable<StorageFile>, from its signature over StorageFile's default interface IStorageFile.
inline constexpr GUID kIIterableOfStorageFile = {0x9ac00304, 0x83ea, 0x5688, {0x87, 0xb6, 0xae, 0x38, 0xaa, 0xb6, 0x5d, 0x0b}};

inline constexpr GUID kIStorageFolderStatics = {0x08f327ff, 0x85d5, 0x48b9, {0xae, 0xe9, 0x28, 0x51, 0x1e, 0x33, 0x9f, 0x9f}};
struct IStorageFolderStatics : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE GetFolderFromPathAsync(HSTRING, FolderLookup**) = 0;
};

inline constexpr GUID kIStorageFileQueryResult = {0x52fda447, 0x2baa, 0x412c, {0xb2, 0x9f, 0xd4, 0xb1, 0x77, 0x8e, 0xfa, 0x1e}};
struct IStorageFileQueryResult : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE GetFilesAsync(UINT32 start, UINT32 count, FileListing**) = 0;
};

inline constexpr GUID kIStorageFolderQueryOperations = {
    0xcb43ccc9, 0x446b, 0x4a4f, {0xbe, 0x97, 0x75, 0x77, 0x71, 0xbe, 0x52, 0x03}};
struct IStorageFolderQueryOperations : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE GetIndexedStateAsync(IInspectable**) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateFileQueryOverloadDefault(IStorageFileQueryResult**) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateFileQuery(std::int32_t, IStorageFileQueryResult**) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateFileQueryWithOptions(IQueryOptions*, IStorageFileQueryResult**) = 0;
};

// Where the query options and the folder class come from, and the volumes asked.
struct IndexRuntime {
  std::function<HRESULT(IQueryOptions**)> create_query_options;
  std::function<HRESULT(IStorageFolderStatics**)> folder_statics;
  std::vector<std::filesystem::path> roots;
};

// The Windows Runtime classes and local_volume_roots().
IndexRuntime system_index_runtime();

Result<std::vector<FileSearchEntry>> query_index_runtime(const IndexRuntime& runtime, std::string_view query,
                                                         std::uint64_t offset, std::uint64_t count,
                                                         const FileSearchCancelCheck& cancel);

}  // namespace vemra::file_search
