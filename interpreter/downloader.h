// The download job: one HTTP or HTTPS download at a time on a worker thread,
// finished on the main thread (file written, zip unpacked or text stored).
#pragma once

#include <cstdint>
#include <string>

#include "presentation/text/text_expansion.h"
#include "services/path_utils.h"

// What becomes of the response (the download command's mode).
namespace DownloadMode {
inline constexpr int32_t OpenInBrowser = -1;
inline constexpr int32_t OpenInBrowserToo = -4;
inline constexpr int32_t Zip = -2;
inline constexpr int32_t ZipToo = -5;
}  // namespace DownloadMode

// The published status of a job: Failed -1, Running 0, Done 1.
namespace DownloadStatusCode {
inline constexpr int32_t Failed = -1;
inline constexpr int32_t Running = 0;
inline constexpr int32_t Done = 1;
}  // namespace DownloadStatusCode

// The published block that system variables 43..48 read.
inline constexpr int32_t kDownloadStatusValues = 6;
namespace DownloadStatusIndex {
inline constexpr int32_t Received = 0;
inline constexpr int32_t Total = 1;
inline constexpr int32_t BytesPerSecond = 2;
inline constexpr int32_t ElapsedSeconds = 3;
inline constexpr int32_t RemainingSeconds = 4;
inline constexpr int32_t Status = 5;
}  // namespace DownloadStatusIndex

// The largest response kept (the old client's own ceiling for a response
// of unknown length); what a zip unpacks to counts in `unpackedZipBytes`.
inline constexpr int64_t kMaxDownloadBytes = 100000000;

struct DownloadRequest {
  std::string url;               // UTF-8 or the game's code page, as the command made it
  std::string destination;       // a folder ending in "/" or "\", or a file; may begin with "<<MYGAMES>>"
  bool noFile = false;           // keep the response in memory only
  int32_t resultMode = 0;        // > 0 the absolute string variable id; DownloadMode
  int32_t* waitFlag = nullptr;   // the waiting context's waitDownload, or null
  bool post = false;
  std::string requestText;       // the POST content, "<<CONTENT>>type<<CONTENT_END>>" first
  bool convertReceivedText = false;
  ExpansionSource expansion;     // the starting context, for the received text
};

namespace Downloader {
// Starts a job; false only when one runs already (nothing changes then).
bool Start(const DownloadRequest& request);
// Once per frame: publishes the progress and finishes an ended job.
void Poll();
// Stops a running job at once; the worker ends on its own.
void Abort();
bool IsRunning();
// A context that waits moved (to) or ends (to null): the job follows it,
// so it never writes into a context that is gone.
void RetargetWaitFlag(const int32_t* from, int32_t* to);
// The published block (index 0..5) and the last HTTP status.
int32_t PublishedStatus(int32_t index);
int32_t LastHttpStatus();
// Tests: waits (at most ms) until the worker of the running job has ended.
bool WaitForWorkerForTesting(int32_t milliseconds);
// Tests: ends every worker (running or abandoned) and forgets the job.
void ResetForTesting();
}  // namespace Downloader

// The file name a download is saved under: the last segment of the URL's
// path before any "?", "index.htm" for a URL ending in "/" or a name that
// could leave its folder (separators, "..", ":", control characters).
// False when the URL has no "/" after its first character.
bool DownloadFileName(const std::string& url, std::string* name);

// The POST content type and body of a request text: the type written
// between "<<CONTENT>>" and "<<CONTENT_END>>", else the form type.
void SplitPostContent(const std::string& requestText, std::string* contentType, std::string* body);

// How unpacking a downloaded zip went.
struct ZipUnpackResult {
  bool opened = false;   // the bytes were a zip archive
  int32_t written = 0;   // files written
  int32_t refused = 0;   // entries refused (names leaving the folder, links, too large)
  bool failed = false;   // an entry could not be read or written
};
// Unpacks zip bytes into the folder (checked by ResolveEventPath); every
// entry goes through the one resolver and the one writer.
ZipUnpackResult UnpackDownloadedZip(const std::string& bytes, const EventPath& folder);
