// The Windows Search index back end against stand-ins for the storage query classes behind the
// declared interfaces (wine has no search index), and the real classes as far as wine goes.
#include <gtest/gtest.h>

#include <windows.h>
#include <asyncinfo.h>
#include <winstring.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/engine/query_engine.h"
#include "providers/dynamic/windows_index_winrt_p.h"

namespace vemra::file_search {
namespace {

using windows::ComPtr;

constexpr std::string_view kStopped = "stopped by the test";

// Every stand-in counts itself, so a test sees that the query released all it was given.
std::atomic<int> g_live{0};

template <class I>
class StandIn : public I {
 public:
  StandIn() { ++g_live; }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, windows::kIInspectable) || answers(riid)) {
      this->AddRef();
      *out = static_cast<I*>(this);
      return S_OK;
    }
    *out = other_interface(riid);
    return *out != nullptr ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetIids(ULONG*, IID**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel*) override { return E_NOTIMPL; }

 protected:
  virtual ~StandIn() { --g_live; }
  virtual bool answers(REFIID) const { return false; }
  // Another interface of the same object, added to; null when it has none.
  virtual void* other_interface(REFIID) { return nullptr; }

 private:
  std::atomic<ULONG> refs_{1};
};

template <class I>
ComPtr<I> adopt(I* p) {
  ComPtr<I> owned;
  *owned.put() = p;
  return owned;
}

// How one asynchronous operation behaves when polled.
struct OperationScript {
  int started_polls = 0;  // polls that answer "started" before it ends
  AsyncStatus end = Completed;
  bool status_fails = false;
  bool results_fail = false;
};

// What the stand-ins saw.
struct Log {
  std::atomic<int> polls{0};
  std::atomic<int> cancels{0};
  std::atomic<int> listing_polls{0};
  std::vector<std::pair<UINT32, UINT32>> asked;  // start index and count of each file listing
};

template <class T>
class StandInOperation;

template <class T>
class StandInAsyncInfo final : public StandIn<IAsyncInfo> {
 public:
  explicit StandInAsyncInfo(StandInOperation<T>* op) : op_(op) { op_->AddRef(); }
  HRESULT STDMETHODCALLTYPE get_Id(UINT32* id) override {
    *id = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Status(AsyncStatus* status) override { return op_->status(status); }
  HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* code) override {
    *code = S_OK;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Cancel() override { return op_->cancel(); }
  HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }

 protected:
  bool answers(REFIID riid) const override { return IsEqualGUID(riid, windows::kIAsyncInfo); }

 private:
  ~StandInAsyncInfo() override { op_->Release(); }
  StandInOperation<T>* op_;
};

template <class T>
class StandInOperation final : public StandIn<IAsyncOperation<T>> {
 public:
  StandInOperation(OperationScript script, ComPtr<T> result, Log& log, bool listing)
      : script_(script), result_(std::move(result)), log_(log), listing_(listing) {}
  HRESULT STDMETHODCALLTYPE put_Completed(IUnknown*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Completed(IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetResults(T** out) override {
    *out = nullptr;
    if (script_.end != Completed || script_.results_fail || cancelled_) return HRESULT(0x8000000E);  // E_ILLEGAL_METHOD_CALL
    result_->AddRef();
    *out = result_.get();
    return S_OK;
  }
  HRESULT status(AsyncStatus* status) {
    ++log_.polls;
    if (listing_) ++log_.listing_polls;
    if (script_.status_fails) return E_UNEXPECTED;
    if (cancelled_) {
      *status = Canceled;
    } else if (polls_++ < script_.started_polls) {
      *status = Started;
    } else {
      *status = script_.end;
    }
    return S_OK;
  }
  HRESULT cancel() {
    cancelled_ = true;
    ++log_.cancels;
    return S_OK;
  }

 protected:
  void* other_interface(REFIID riid) override {
    if (!IsEqualGUID(riid, windows::kIAsyncInfo)) return nullptr;
    return static_cast<IAsyncInfo*>(new StandInAsyncInfo<T>(this));
  }

 private:
  OperationScript script_;
  ComPtr<T> result_;
  Log& log_;
  bool listing_;
  int polls_ = 0;
  bool cancelled_ = false;
};

// A listed file; an empty path is one whose path cannot be read.
class StandInFile final : public StandIn<windows::IStorageItem> {
 public:
  explicit StandInFile(std::wstring path) : path_(std::move(path)) {}
  HRESULT STDMETHODCALLTYPE RenameAsyncOverloadDefaultOptions(HSTRING, IInspectable**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RenameAsync(HSTRING, std::int32_t, IInspectable**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeleteAsyncOverloadDefaultOptions(IInspectable**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeleteAsync(std::int32_t, IInspectable**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetBasicPropertiesAsync(IInspectable**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Name(HSTRING*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Path(HSTRING* out) override {
    if (path_.empty()) return E_ACCESSDENIED;
    return WindowsCreateString(path_.data(), static_cast<UINT32>(path_.size()), out);
  }

 protected:
  bool answers(REFIID riid) const override { return IsEqualGUID(riid, windows::kIStorageItem); }

 private:
  std::wstring path_;
};

class StandInIterator final : public StandIn<windows::IIterator<IInspectable>> {
 public:
  explicit StandInIterator(std::vector<std::wstring> files) : files_(std::move(files)) {}
  HRESULT STDMETHODCALLTYPE get_Current(IInspectable** out) override {
    if (at_ >= files_.size()) return HRESULT(0x8000000B);  // E_BOUNDS
    *out = new StandInFile(files_[at_]);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasCurrent(boolean* has) override {
    *has = at_ < files_.size();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveNext(boolean* has) override {
    ++at_;
    return get_HasCurrent(has);
  }

 private:
  std::vector<std::wstring> files_;
  std::size_t at_ = 0;
};

class StandInIterable final : public StandIn<windows::IIterable<IInspectable>> {
 public:
  explicit StandInIterable(std::vector<std::wstring> files) : files_(std::move(files)) {}
  HRESULT STDMETHODCALLTYPE First(windows::IIterator<IInspectable>** out) override {
    *out = new StandInIterator(files_);
    return S_OK;
  }

 private:
  std::vector<std::wstring> files_;
};

class StandInFileList final : public StandIn<FileList> {
 public:
  explicit StandInFileList(std::vector<std::wstring> files) : files_(std::move(files)) {}
  HRESULT STDMETHODCALLTYPE GetAt(UINT32, IInspectable**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) override {
    *size = static_cast<UINT32>(files_.size());
    return S_OK;
  }

 protected:
  void* other_interface(REFIID riid) override {
    if (!IsEqualGUID(riid, kIIterableOfStorageFile)) return nullptr;
    return static_cast<windows::IIterable<IInspectable>*>(new StandInIterable(files_));
  }

 private:
  std::vector<std::wstring> files_;
};

// What one volume holds and how its steps go.
struct Volume {
  OperationScript lookup;
  bool start_fails = false;   // GetFolderFromPathAsync itself fails
  bool create_fails = false;  // CreateFileQueryWithOptions fails
  bool listing_start_fails = false;
  OperationScript listing;
  std::vector<std::wstring> files;
};

class StandInFileQuery final : public StandIn<IStorageFileQueryResult> {
 public:
  StandInFileQuery(const Volume& volume, Log& log) : volume_(volume), log_(log) {}
  HRESULT STDMETHODCALLTYPE GetFilesAsync(UINT32 start, UINT32 count, FileListing** out) override {
    log_.asked.emplace_back(start, count);
    if (volume_.listing_start_fails) return E_ACCESSDENIED;
    std::vector<std::wstring> files(volume_.files.begin(),
                                    volume_.files.begin() + std::min<std::size_t>(count, volume_.files.size()));
    *out = new StandInOperation<FileList>(volume_.listing, adopt<FileList>(new StandInFileList(files)), log_, true);
    return S_OK;
  }

 protected:
  bool answers(REFIID riid) const override { return IsEqualGUID(riid, kIStorageFileQueryResult); }

 private:
  const Volume& volume_;
  Log& log_;
};

class StandInFolder final : public StandIn<IStorageFolderQueryOperations> {
 public:
  StandInFolder(const Volume& volume, Log& log) : volume_(volume), log_(log) {}
  HRESULT STDMETHODCALLTYPE GetIndexedStateAsync(IInspectable**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateFileQueryOverloadDefault(IStorageFileQueryResult**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateFileQuery(std::int32_t, IStorageFileQueryResult**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateFileQueryWithOptions(IQueryOptions* options, IStorageFileQueryResult** out) override {
    if (options == nullptr || volume_.create_fails) return E_INVALIDARG;
    *out = new StandInFileQuery(volume_, log_);
    return S_OK;
  }

 protected:
  bool answers(REFIID riid) const override { return IsEqualGUID(riid, kIStorageFolderQueryOperations); }

 private:
  const Volume& volume_;
  Log& log_;
};

class StandInFolders final : public StandIn<IStorageFolderStatics> {
 public:
  StandInFolders(const std::map<std::wstring, Volume>& volumes, Log& log) : volumes_(volumes), log_(log) {}
  HRESULT STDMETHODCALLTYPE GetFolderFromPathAsync(HSTRING path, FolderLookup** out) override {
    UINT32 n = 0;
    const wchar_t* raw = WindowsGetStringRawBuffer(path, &n);
    const Volume& volume = volumes_.at(std::wstring(raw, n));
    if (volume.start_fails) return E_ACCESSDENIED;
    *out = new StandInOperation<IInspectable>(volume.lookup, adopt<IInspectable>(new StandInFolder(volume, log_)), log_,
                                              false);
    return S_OK;
  }

 private:
  const std::map<std::wstring, Volume>& volumes_;
  Log& log_;
};

// The query options; `fail_step` (1 depth, 2 indexer option, 3 filter) is refused.
struct OptionsSeen {
  std::int32_t depth = -1;
  std::int32_t indexer = -1;
  std::wstring filter;
};

class StandInOptions final : public StandIn<IQueryOptions> {
 public:
  StandInOptions(int fail_step, OptionsSeen& seen) : fail_step_(fail_step), seen_(seen) {}
  HRESULT STDMETHODCALLTYPE get_FileTypeFilter(IInspectable**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_FolderDepth(std::int32_t*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_FolderDepth(std::int32_t depth) override {
    seen_.depth = depth;
    return fail_step_ == 1 ? E_INVALIDARG : S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ApplicationSearchFilter(HSTRING*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ApplicationSearchFilter(HSTRING) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_UserSearchFilter(HSTRING*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_UserSearchFilter(HSTRING filter) override {
    UINT32 n = 0;
    const wchar_t* raw = WindowsGetStringRawBuffer(filter, &n);
    seen_.filter.assign(raw, n);
    return fail_step_ == 3 ? E_INVALIDARG : S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(HSTRING*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Language(HSTRING) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IndexerOption(std::int32_t*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IndexerOption(std::int32_t option) override {
    seen_.indexer = option;
    return fail_step_ == 2 ? E_INVALIDARG : S_OK;
  }

 protected:
  bool answers(REFIID riid) const override { return IsEqualGUID(riid, kIQueryOptions); }

 private:
  int fail_step_;
  OptionsSeen& seen_;
};

// A stand-in index of the given volumes, in the given root order.
struct StandInIndex {
  std::map<std::wstring, Volume> volumes;
  std::vector<std::wstring> order;
  Log log;
  OptionsSeen options;
  int options_fail_step = 0;
  bool options_fail = false;

  IndexRuntime runtime() {
    IndexRuntime r;
    r.create_query_options = [this](IQueryOptions** out) {
      if (options_fail) return HRESULT(REGDB_E_CLASSNOTREG);
      *out = new StandInOptions(options_fail_step, options);
      return S_OK;
    };
    r.folder_statics = [this](IStorageFolderStatics** out) {
      *out = new StandInFolders(volumes, log);
      return S_OK;
    };
    for (const auto& root : order) r.roots.emplace_back(root);
    return r;
  }
  void add(const std::wstring& root, Volume volume) {
    volumes[root] = std::move(volume);
    order.push_back(root);
  }
};

Volume holding(std::wstring file) {
  Volume v;
  v.files = {std::move(file)};
  return v;
}

std::vector<std::string> paths(const std::vector<FileSearchEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.path);
  return out;
}

TEST(Win32WindowsIndex, VolumesThatStayStartedAreAwaitedThenMergedSortedAndPaged) {
  StandInIndex index;
  Volume c;
  c.lookup.started_polls = 3;
  c.listing.started_polls = 4;
  c.files = {L"C:\\docs\\report.txt", L"C:\\A\\Report-2.md", L"", L"C:\\"};
  Volume d;
  d.lookup.started_polls = 1;
  d.files = {L"D:\\x\\report final.pdf", L"c:\\a\\REPORT-2.md"};
  index.add(L"C:\\", c);
  index.add(L"D:\\", d);
  {
    auto got = query_index_runtime(index.runtime(), "  my \"report\" ", 1, 3, nullptr);
    ASSERT_TRUE(got.ok()) << got.error().chain();
    // Sorted by the lower-cased path; "c:\a\REPORT-2.md" equals C:\A\Report-2.md but for case.
    // The first entry (the bare root, named by its whole path) is skipped by the offset.
    EXPECT_EQ(paths(*got),
              (std::vector<std::string>{"C:\\A\\Report-2.md", "C:\\docs\\report.txt", "D:\\x\\report final.pdf"}));
    EXPECT_EQ((*got)[0].name, "Report-2.md");
  }
  EXPECT_EQ(index.options.depth, kFolderDepthDeep);
  EXPECT_EQ(index.options.indexer, kIndexerOnlyUseIndexer);
  EXPECT_EQ(index.options.filter, L"System.FileName:~=\"my \"\"report\"\"\"");
  // offset + count files of each volume, from its start; every poll until each ended.
  EXPECT_EQ(index.log.asked, (std::vector<std::pair<UINT32, UINT32>>{{0, 4}, {0, 4}}));
  EXPECT_GE(index.log.polls, 3 + 1 + 1 + 1 + 4 + 1 + 1);
  EXPECT_EQ(g_live, 0);  // every object the index gave was released
}

TEST(Win32WindowsIndex, FarOffsetsAskEachVolumeForAtMost256Files) {
  StandInIndex index;
  Volume c;
  for (int i = 0; i < 300; ++i) c.files.push_back(L"C:\\f\\" + std::to_wstring(1000 + i) + L".txt");
  index.add(L"C:\\", c);
  auto got = query_index_runtime(index.runtime(), "f", 250, 30, nullptr);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(index.log.asked, (std::vector<std::pair<UINT32, UINT32>>{{0, 256}}));
  ASSERT_EQ(got->size(), 6u);  // entries 250 to 255 of the 256 answered
  EXPECT_EQ(got->front().path, "C:\\f\\1250.txt");
  EXPECT_EQ(g_live, 0);
}

TEST(Win32WindowsIndex, EachFailingStepOfAVolumeIsNamedWithItsRoot) {
  struct Case {
    const char* what;
    Volume volume;
    std::string phrase;  // after "X:\: "; empty: the platform error alone
  };
  auto volume = [](auto change) {
    Volume v;
    v.files = {L"X:\\a.txt"};
    change(v);
    return v;
  };
  const Case cases[] = {
      {"lookup cannot start", volume([](Volume& v) { v.start_fails = true; }), ""},
      {"lookup state cannot be read", volume([](Volume& v) { v.lookup.status_fails = true; }),
       "check Windows Search folder lookup for X:\\: "},
      {"lookup ends in an error", volume([](Volume& v) { v.lookup.end = AsyncStatus::Error; }),
       "complete Windows Search folder lookup for X:\\: "},
      {"lookup result fails", volume([](Volume& v) { v.lookup.results_fail = true; }),
       "complete Windows Search folder lookup for X:\\: "},
      {"file query cannot be made", volume([](Volume& v) { v.create_fails = true; }),
       "create indexed file query for X:\\: "},
      {"listing cannot start", volume([](Volume& v) { v.listing_start_fails = true; }),
       "start indexed file query for X:\\: "},
      {"listing state cannot be read", volume([](Volume& v) { v.listing.status_fails = true; }),
       "check Windows Search file query for X:\\: "},
      {"listing is cancelled elsewhere", volume([](Volume& v) { v.listing.end = Canceled; }),
       "complete Windows Search file query for X:\\: "},
      {"listing result fails", volume([](Volume& v) { v.listing.results_fail = true; }),
       "complete Windows Search file query for X:\\: "},
  };
  for (const Case& c : cases) {
    StandInIndex index;
    index.add(L"X:\\", c.volume);
    auto got = query_index_runtime(index.runtime(), "a", 0, 30, nullptr);
    ASSERT_FALSE(got.ok()) << c.what;
    const std::string prefix = "Windows Search could not query any local volume: X:\\: " + c.phrase;
    EXPECT_TRUE(got.error().chain().starts_with(prefix)) << c.what << ": " << got.error().chain();
    EXPECT_NE(got.error().chain().find("0x8"), std::string::npos) << c.what;
    EXPECT_EQ(g_live, 0) << c.what;

    // Next to a volume that answers, the failure is dropped.
    index.add(L"Y:\\", holding(L"Y:\\a.txt"));
    auto beside = query_index_runtime(index.runtime(), "a", 0, 30, nullptr);
    ASSERT_TRUE(beside.ok()) << c.what << ": " << beside.error().chain();
    EXPECT_EQ(paths(*beside), std::vector<std::string>{"Y:\\a.txt"}) << c.what;
    EXPECT_EQ(g_live, 0) << c.what;
  }
}

TEST(Win32WindowsIndex, EveryVolumeFailingListsThemInTheOrderMet) {
  StandInIndex index;
  Volume c;
  c.start_fails = true;
  index.add(L"C:\\", c);
  Volume d;
  d.listing_start_fails = true;
  index.add(L"D:\\", d);
  auto got = query_index_runtime(index.runtime(), "a", 0, 30, nullptr);
  ASSERT_FALSE(got.ok());
  const std::string text = got.error().chain();
  const auto c_at = text.find("C:\\: ");
  const auto d_at = text.find("; D:\\: start indexed file query for D:\\: ");
  ASSERT_NE(c_at, std::string::npos) << text;
  ASSERT_NE(d_at, std::string::npos) << text;
  EXPECT_LT(c_at, d_at);
}

TEST(Win32WindowsIndex, QueryOptionsFailuresGiveTheirStepsPhrase) {
  struct Case {
    int fail_step;
    bool create_fails;
    std::string phrase;
  };
  const Case cases[] = {
      {0, true, "create Windows Search query: "},
      {1, false, "enable recursive Windows Search query: "},
      {2, false, "require the Windows Search index: "},
      {3, false, "set Windows Search file-name filter: "},
  };
  for (const Case& c : cases) {
    StandInIndex index;
    index.add(L"C:\\", Volume{});
    index.options_fail = c.create_fails;
    index.options_fail_step = c.fail_step;
    auto got = query_index_runtime(index.runtime(), "a", 0, 30, nullptr);
    ASSERT_FALSE(got.ok()) << c.phrase;
    EXPECT_TRUE(got.error().chain().starts_with(c.phrase)) << got.error().chain();
    EXPECT_TRUE(index.log.asked.empty());
    EXPECT_EQ(g_live, 0) << c.phrase;
  }
}

TEST(Win32WindowsIndex, CancelMidWaitCancelsWhatRunsAndReturnsTheMessage) {
  struct Case {
    const char* what;
    bool during_listing;
  };
  for (const Case c : {Case{"during the folder lookups", false}, Case{"during the file listings", true}}) {
    StandInIndex index;
    Volume never_ends;
    never_ends.files = {L"C:\\a.txt"};
    (c.during_listing ? never_ends.listing : never_ends.lookup).started_polls = 1'000'000;
    index.add(L"C:\\", never_ends);
    index.add(L"D:\\", never_ends);
    // Answers once the operations were seen running for a few polls.
    const FileSearchCancelCheck cancel = [&]() -> std::optional<FileSearchStop> {
      const int polls = c.during_listing ? index.log.listing_polls.load() : index.log.polls.load();
      if (polls < 6) return std::nullopt;
      return FileSearchStop{engine::QueryOutcome::Cancelled, kStopped};
    };
    auto got = query_index_runtime(index.runtime(), "a", 0, 30, cancel);
    ASSERT_FALSE(got.ok()) << c.what;
    EXPECT_EQ(got.error().chain(), kStopped) << c.what;
    EXPECT_EQ(index.log.cancels, 2) << c.what;
    EXPECT_EQ(g_live, 0) << c.what;
  }
}

TEST(Win32WindowsIndex, WineEndsTheRealQueryAtItsFirstStep) {
  // The storage query classes are not registered under wine: the query options cannot be made.
  auto got = query_windows_search_index("report", 0, 30, nullptr);
  ASSERT_FALSE(got.ok());
  EXPECT_TRUE(got.error().chain().starts_with("create Windows Search query: ")) << got.error().chain();
}

}  // namespace
}  // namespace vemra::file_search
