// HTTP and HTTPS requests, and zip archives read from memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

// ---- HTTP and HTTPS ----

struct HttpRequest {
  std::string url;            // "http://" or "https://" only
  bool post = false;          // POST with body; false: GET
  std::string contentType;    // POST only
  std::string body;           // POST only
  std::string proxy;          // "" the system's settings, "NO" direct, else host:port
  std::string userAgent;
  int64_t maxBodyBytes = 0;   // a longer body (declared or received) fails
};

// What a transfer publishes while it runs; any thread may read it.
struct HttpProgress {
  std::atomic<int64_t> received{0};
  std::atomic<int64_t> total{-1};   // the declared length, -1 while unknown
  std::atomic<int32_t> status{-1};  // the HTTP status, -1 until one arrived
};

enum class HttpOutcome {
  Ok,              // status 200 and the whole body
  Aborted,         // the abort flag was seen
  BadUrl,          // not an http or https URL
  Failed,          // no connection, a failed send or read
  CertificateRefused,  // the peer's certificate or host name did not verify
  NotOk,           // a status other than 200
  TooLarge,        // the body is longer than maxBodyBytes
  LengthMismatch,  // the body is shorter than its declared length
};

struct HttpResult {
  HttpOutcome outcome = HttpOutcome::Failed;
  int32_t status = -1;
  std::string body;
  std::string detail;  // the client's own description of a failure
};

// Runs one request to its end on the calling thread (any thread). The peer
// and its host name are always verified. `abort` is tested while the
// transfer waits and reads; progress (may be null) follows it.
HttpResult HttpFetch(const HttpRequest& request, HttpProgress* progress, const std::atomic<bool>* abort);

// Tests: the certificates (a PEM file) trusted instead of the system's;
// "" goes back to the system's.
void SetTrustedCertificatesForTesting(const std::string& pemFile);

// ---- Zip archives ----

struct ZipEntry {
  std::string name;        // as stored (bytes; UTF-8 when nameIsUtf8)
  bool nameIsUtf8 = false;
  bool isFolder = false;   // the name ends with "/" (or "\")
  bool isLink = false;     // a symbolic link made on a Unix system
  uint64_t size = 0;       // the uncompressed size the archive states
};

enum class ZipReadResult { Ok, TooLarge, Damaged };

// A zip archive in memory, walked entry by entry.
class ZipArchive {
 public:
  // Null when the bytes are no zip archive. The bytes must outlive it.
  static std::unique_ptr<ZipArchive> Open(const std::string* bytes);
  virtual ~ZipArchive() = default;
  // The next entry (the first on the first call); false at the end or when
  // the directory is damaged.
  virtual bool Next(ZipEntry* entry) = 0;
  // The data of the entry Next gave last; never more than limit bytes.
  virtual ZipReadResult Read(std::string* out, uint64_t limit) = 0;
  // The same data piece by piece, never held whole: StartData opens it
  // (false when it cannot be read); each ReadPiece points *piece at the
  // next bytes (valid until the next call) and returns their count, 0 at
  // the end once the stored checksum matched, -1 when the data is damaged.
  virtual bool StartData() = 0;
  virtual int64_t ReadPiece(const uint8_t** piece) = 0;
};

}  // namespace Platform
