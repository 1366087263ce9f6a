// The download job: the worker thread that fetches one URL, the frame poll
// that publishes its progress and finishes it on the main thread, abort,
// and the staged download applied at start-up.
#include "interpreter/downloader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/variables/variables.h"
#include "interpreter/event_context.h"
#include "platform/files.h"
#include "platform/net.h"
#include "platform/timing.h"
#include "services/error_report.h"
#include "services/file_causes.h"
#include "services/file_writer.h"
#include "services/game_globals.h"
#include "services/game_ini.h"
#include "services/path_utils.h"
#include "services/text/text_encoding.h"
#include "services/text/text_utils.h"

void ApplyDownloadedData() {
  std::string staging = g_GameDataPath + "_NetDownloadData";
  if (Platform::ResolveExistingPath(staging).empty()) return;
  std::string real = Platform::ResolveExistingPath(staging);
  if (MoveFolderContents(real, g_GameDataPath) != 1) return;
  std::error_code ignored;
  std::filesystem::remove(real, ignored);  // only when it is empty now
  Platform::InvalidateFolderCache();
}

namespace {

constexpr const char* kAgent = "ZARN RPG EDITOR";
constexpr const char* kFormContentType = "application/x-www-form-urlencoded";
constexpr const char* kContentStart = "<<CONTENT>>";
constexpr const char* kContentEnd = "<<CONTENT_END>>";
constexpr const char* kIndexName = "index.htm";
constexpr size_t kUrlReportLength = 240;
constexpr int32_t kAbortSleepMs = 5;
constexpr int32_t kAbortWaitMs = 300;
constexpr int32_t kMaxFileNameBytes = 255;

// What the worker shares with the main thread. The worker writes result
// and then sets finished (release); the main thread reads result only after
// it saw finished (acquire). Progress and the flags are atomics; the record
// is shared, so a worker that outlives an abort writes only into its own.
struct WorkerJob {
  Platform::HttpRequest request;
  Platform::HttpProgress progress;
  std::atomic<bool> abort{false};
  std::atomic<bool> finished{false};
  Platform::HttpResult result;
};

struct Job {
  bool running = false;
  DownloadRequest request;
  EventPath destination;       // the checked destination, without a trailing separator
  bool destinationIsFolder = false;
  std::string fileName;
  int32_t startMs = 0;
  std::shared_ptr<WorkerJob> worker;
  std::thread thread;
};

Job g_job;
// Workers abandoned by Abort: joined once they end (they end soon: the
// abort flag stops their transfer), at the latest by the last reset.
std::vector<std::pair<std::thread, std::shared_ptr<WorkerJob>>> g_retired;
// At process exit a worker still running is stopped and joined before the
// records it shares are destroyed (a joinable thread would end the process).
struct WorkersJoinedAtExit {
  ~WorkersJoinedAtExit() { Downloader::ResetForTesting(); }
} g_workersJoinedAtExit;
int32_t g_published[kDownloadStatusValues] = {0, 0, 0, 0, 0, DownloadStatusCode::Failed};
int32_t g_lastHttpStatus = -1;

void RunWorker(std::shared_ptr<WorkerJob> job) {
  Platform::HttpResult result = Platform::HttpFetch(job->request, &job->progress, &job->abort);
  job->result = std::move(result);
  job->finished.store(true, std::memory_order_release);
}

void JoinFinishedRetired(bool all) {
  for (auto it = g_retired.begin(); it != g_retired.end();) {
    if (all || it->second->finished.load(std::memory_order_acquire)) {
      if (it->first.joinable()) it->first.join();
      it = g_retired.erase(it);
    } else {
      ++it;
    }
  }
}

int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

std::string ProxyText() {
  if (g_GameIni.proxy == "NO") return "NO";
  if (g_GameIni.proxy.empty()) return "";
  return g_GameIni.proxy + ":" + g_GameIni.proxyPort;
}

void PublishProgress() {
  if (!g_job.worker) return;
  const Platform::HttpProgress& p = g_job.worker->progress;
  const int64_t received = p.received.load(std::memory_order_relaxed);
  const int64_t total = p.total.load(std::memory_order_relaxed);
  const int32_t elapsed = (Platform::ReadMilliseconds() - g_job.startMs) / 1000;
  const int64_t perSecond = received / std::max(1, elapsed);
  g_published[DownloadStatusIndex::Received] = ClampToInt32(received);
  g_published[DownloadStatusIndex::Total] = ClampToInt32(total);
  g_published[DownloadStatusIndex::BytesPerSecond] = ClampToInt32(perSecond);
  g_published[DownloadStatusIndex::ElapsedSeconds] = elapsed;
  if (total >= 0)
    g_published[DownloadStatusIndex::RemainingSeconds] =
        ClampToInt32((total - received) / std::max<int64_t>(1, perSecond));
  g_lastHttpStatus = p.status.load(std::memory_order_relaxed);
}

// Ends the job on the main thread: the waiting context goes on.
void EndJob(int32_t status) {
  if (status == DownloadStatusCode::Failed) {
    g_published[DownloadStatusIndex::Received] = -1;
    g_published[DownloadStatusIndex::Total] = -1;
  }
  g_published[DownloadStatusIndex::Status] = status;
  g_job.running = false;
  if (g_job.request.waitFlag) *g_job.request.waitFlag = 0;
  g_job.request.waitFlag = nullptr;
  g_job.worker.reset();
}

void ReportAndEnd(const std::string& line1, const std::string& line2, const std::string& line3) {
  if (!line1.empty() || !line2.empty() || !line3.empty()) ShowErrorBox(true, line1, line2, line3);
  EndJob(DownloadStatusCode::Failed);
}

// The received text as the string variable gets it. Expanded here, on the
// main thread: the worker used to expand it while the game changed the
// variables it reads.
std::string ReceivedText(const std::string& body) {
  std::string text = body.substr(0, body.find('\0'));
  if (g_job.request.convertReceivedText) text = GameTextToUtf8(text, nullptr, CurrentLocaleName());
  return ExpandControlCodes(text, g_job.request.expansion);
}

bool WriteDownloadedFile(const std::string& body) {
  std::string relative = g_job.destination.relative;
  if (g_job.destinationIsFolder) relative += (relative.empty() ? "" : "/") + g_job.fileName;
  EventPath target;
  bool made = ResolveUnderFolder(g_job.destination.base, relative, &target);
  int writeError = 0;  // the failed write's error; 0 where no write was tried
  if (made) {
    if (g_job.destination.myGames) MakeFoldersForPath(target.base.substr(1), "/");
    MakeFoldersForPath(relative, target.base);
    made = ResolveUnderFolder(g_job.destination.base, relative, &target);
    if (made) {
      made = WriteWholeFileAtomically(target.full, reinterpret_cast<const uint8_t*>(body.data()), body.size()) ==
             FileWriteResult::Ok;
      if (!made) writeError = LastFileWriteError();
    }
    Platform::InvalidateFolderCache();
  }
  if (!made) {
    // The box asks about a read-only file; the line under it says what
    // stood in the way (a full disk, a file where a folder must be).
    const std::string shown = target.full.empty() ? relative : target.full;
    const std::string cause =
        WordWriteFailure(shown, target.full.empty() ? g_job.destination.base + relative : target.full, writeError);
    ShowErrorBoxWithCause(
        cause, true,
        "[ダウンロード] ファイルがダウンロードできませんでした。以下のファイルが読み取り専用になっていないかご確認下さい。",
        shown, "");
  }
  return made;
}

void FinishJob() {
  WorkerJob& worker = *g_job.worker;
  if (g_job.thread.joinable()) g_job.thread.join();
  PublishProgress();
  g_lastHttpStatus = worker.result.status;
  if (worker.result.outcome != Platform::HttpOutcome::Ok) {
    ReportAndEnd("", "", "");
    return;
  }
  const std::string& body = worker.result.body;
  const int32_t mode = g_job.request.resultMode;
  if (mode > 0) g_Variables.SetString(mode, nullptr, ReceivedText(body));
  bool done = true;
  if (g_job.request.noFile) {
    // Kept in memory only: no file is made, and so no archive is unpacked.
  } else if (mode == DownloadMode::Zip || mode == DownloadMode::ZipToo) {
    // Mended: an archive that could not be opened or unpacked whole used
    // to be reported as done.
    // The destination is resolved again before its folders are made: the
    // game ran on while the worker received.
    EventPath folder;
    ZipUnpackResult unpacked;
    if (ResolveUnderFolder(g_job.destination.base, g_job.destination.relative, &folder, true)) {
      if (g_job.destination.myGames) MakeFoldersForPath(folder.base.substr(1), "/");
      if (!folder.relative.empty()) MakeFoldersForPath(folder.relative + "/", folder.base);
      unpacked = UnpackDownloadedZip(body, folder);
    }
    done = unpacked.opened && !unpacked.failed && unpacked.refused == 0;
  } else {
    done = WriteDownloadedFile(body);
  }
  EndJob(done ? DownloadStatusCode::Done : DownloadStatusCode::Failed);
}

}  // namespace

bool DownloadFileName(const std::string& url, std::string* name) {
  const std::string u = url.substr(0, url.find('?'));
  const size_t slash = u.size() < 2 ? std::string::npos : u.find_last_of('/');
  if (u.size() >= 2 && (slash == std::string::npos || slash == 0)) return false;
  if (u.size() < 2 || slash == u.size() - 1) {
    *name = kIndexName;
    return true;
  }
  std::string last = u.substr(slash + 1);
  // Mended: the name came from the URL unchecked, so "a/..%2F" style names
  // or "\" and ":" could place the file elsewhere.
  bool safe = !last.empty() && last != "." && last.find("..") == std::string::npos &&
              static_cast<int32_t>(last.size()) <= kMaxFileNameBytes;
  for (unsigned char c : last) {
    if (c < 0x20 || c == 0x7f || c == '\\' || c == ':' || c == '/') safe = false;
  }
  *name = safe ? last : kIndexName;
  return true;
}

void SplitPostContent(const std::string& requestText, std::string* contentType, std::string* body) {
  *contentType = kFormContentType;
  *body = requestText;
  const size_t start = requestText.find(kContentStart);
  if (start == std::string::npos) return;
  const size_t typeAt = start + std::char_traits<char>::length(kContentStart);
  const size_t end = requestText.find(kContentEnd, typeAt);
  if (end == std::string::npos) return;
  *contentType = requestText.substr(typeAt, end - typeAt);
  *body = requestText.substr(end + std::char_traits<char>::length(kContentEnd));
}

namespace Downloader {

bool Start(const DownloadRequest& request) {
  if (g_job.running) return false;
  JoinFinishedRetired(false);
  g_job.running = true;
  g_job.request = request;
  if (request.waitFlag) *request.waitFlag = 1;
  std::string destination = request.destination;
  if (destination.find(':') != std::string::npos || destination.find("..") != std::string::npos) {
    if (g_TestPlay)
      ReportAndEnd(TranslateText("[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
                   TranslateText("エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
                   DescribeErrorLocation());
    else
      EndJob(DownloadStatusCode::Failed);
    return true;
  }
  if (!DownloadFileName(request.url, &g_job.fileName)) {
    ReportAndEnd(TranslateText("URLにファイル名が指定されていません"),
                 "URL : " + Utf8Prefix(request.url, kUrlReportLength), "");
    return true;
  }
  g_job.destinationIsFolder =
      destination.empty() || destination.back() == '/' || destination.back() == '\\';
  while (!destination.empty() && (destination.back() == '/' || destination.back() == '\\')) destination.pop_back();
  const bool myGamesOnly = ExpandMyGamesPath(destination, g_BasicGameData.GameTitle(), 2).empty();
  if (!ResolveEventPath(destination, GetExeFolder(), g_BasicGameData.GameTitle(), &g_job.destination,
                        destination.empty() || myGamesOnly)) {
    if (g_TestPlay)
      ReportAndEnd(TranslateText("[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
                   TranslateText("エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
                   DescribeErrorLocation());
    else
      EndJob(DownloadStatusCode::Failed);
    return true;
  }
  auto worker = std::make_shared<WorkerJob>();
  worker->request.url = request.url;
  worker->request.post = request.post;
  if (request.post) SplitPostContent(request.requestText, &worker->request.contentType, &worker->request.body);
  worker->request.proxy = ProxyText();
  worker->request.userAgent = kAgent;
  worker->request.maxBodyBytes = kMaxDownloadBytes;
  g_job.worker = worker;
  g_job.startMs = Platform::ReadMilliseconds();
  for (int32_t i = 0; i < kDownloadStatusValues; ++i) g_published[i] = 0;
  g_published[DownloadStatusIndex::Status] = DownloadStatusCode::Running;
  g_lastHttpStatus = -1;
  g_job.thread = std::thread(RunWorker, worker);
  return true;
}

void Poll() {
  if (!g_job.running || !g_job.worker) return;
  PublishProgress();
  if (!g_job.worker->finished.load(std::memory_order_acquire)) return;
  FinishJob();
}

void Abort() {
  if (!g_job.running || !g_job.worker) return;
  // Mended: abort closed the handles the worker was still reading. Now it
  // only signals; the worker owns its transfer and ends it, and a worker
  // that outlives the wait writes only into its own record.
  g_job.worker->abort.store(true, std::memory_order_relaxed);
  std::this_thread::sleep_for(std::chrono::milliseconds(kAbortSleepMs));
  for (int32_t waited = 0; waited < kAbortWaitMs && !g_job.worker->finished.load(std::memory_order_acquire);
       waited += kAbortSleepMs)
    std::this_thread::sleep_for(std::chrono::milliseconds(kAbortSleepMs));
  if (g_job.thread.joinable()) g_retired.emplace_back(std::move(g_job.thread), g_job.worker);
  JoinFinishedRetired(false);
  EndJob(DownloadStatusCode::Failed);
}

bool IsRunning() { return g_job.running; }

void RetargetWaitFlag(const int32_t* from, int32_t* to) {
  if (from && g_job.request.waitFlag == from) g_job.request.waitFlag = to;
}

int32_t PublishedStatus(int32_t index) {
  return index >= 0 && index < kDownloadStatusValues ? g_published[index] : 0;
}
int32_t LastHttpStatus() { return g_lastHttpStatus; }

bool WaitForWorkerForTesting(int32_t milliseconds) {
  for (int32_t waited = 0; g_job.worker && !g_job.worker->finished.load(std::memory_order_acquire);
       waited += kAbortSleepMs) {
    if (waited >= milliseconds) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kAbortSleepMs));
  }
  return true;
}

void ResetForTesting() {
  if (g_job.worker) g_job.worker->abort.store(true);
  if (g_job.thread.joinable()) g_job.thread.join();
  JoinFinishedRetired(true);
  g_job = Job{};
  for (int32_t i = 0; i < kDownloadStatusValues; ++i) g_published[i] = 0;
  g_published[DownloadStatusIndex::Status] = DownloadStatusCode::Failed;
  g_lastHttpStatus = -1;
}

}  // namespace Downloader
