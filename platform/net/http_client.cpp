// HTTP and HTTPS requests through libcurl.
#include <curl/curl.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/net.h"

namespace Platform {
namespace {

// Seconds to wait for a connection, and the time a transfer may move no
// byte at all before it is given up (the system client's own waits).
constexpr long kConnectTimeoutSeconds = 30;
constexpr long kStallSeconds = 60;
// Redirects followed, as the system client did, but never to another scheme.
constexpr long kMaxRedirects = 10;
constexpr long kHttpOk = 200;

std::mutex g_trustMutex;
std::string g_trustedPemFile;

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  CURL* curl = nullptr;
  const HttpRequest* request = nullptr;
  HttpProgress* progress = nullptr;
  const std::atomic<bool>* abort = nullptr;
  std::string body;
  HttpOutcome stop = HttpOutcome::Ok;  // why a callback ended the transfer
  bool lengthKnown = false;
  int64_t declared = -1;
};

bool AbortRequested(const Transfer& t) { return t.abort && t.abort->load(std::memory_order_relaxed); }

// The first bytes of the final response: its status and declared length are
// known now. A length over the cap is refused before anything is kept.
bool TakeResponseHead(Transfer& t) {
  t.lengthKnown = true;
  long code = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &code);
  if (t.progress) t.progress->status.store(static_cast<int32_t>(code), std::memory_order_relaxed);
  if (code != kHttpOk) {
    t.stop = HttpOutcome::NotOk;
    return false;
  }
  curl_off_t length = -1;
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  t.declared = length >= 0 ? static_cast<int64_t>(length) : -1;
  if (t.progress) t.progress->total.store(t.declared, std::memory_order_relaxed);
  if (t.declared > t.request->maxBodyBytes) {
    t.stop = HttpOutcome::TooLarge;
    return false;
  }
  return true;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  Transfer& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (AbortRequested(t)) {
    t.stop = HttpOutcome::Aborted;
    return 0;
  }
  if (!t.lengthKnown && !TakeResponseHead(t)) return 0;
  if (static_cast<uint64_t>(t.body.size()) + n > static_cast<uint64_t>(t.request->maxBodyBytes)) {
    t.stop = HttpOutcome::TooLarge;
    return 0;
  }
  t.body.append(data, n);
  if (t.progress) t.progress->received.store(static_cast<int64_t>(t.body.size()), std::memory_order_relaxed);
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  Transfer& t = *static_cast<Transfer*>(user);
  if (!AbortRequested(t)) return 0;
  t.stop = HttpOutcome::Aborted;
  return 1;
}

// The scheme in any letter case ("HTTP://" as games write it), as URL
// parsers take it.
bool HasHttpScheme(const std::string& url) {
  auto startsWith = [&](const char* scheme) {
    const size_t n = std::strlen(scheme);
    if (url.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
  };
  return startsWith("http://") || startsWith("https://");
}

}  // namespace

void SetTrustedCertificatesForTesting(const std::string& pemFile) {
  std::lock_guard<std::mutex> lock(g_trustMutex);
  g_trustedPemFile = pemFile;
}

HttpResult HttpFetch(const HttpRequest& request, HttpProgress* progress, const std::atomic<bool>* abort) {
  HttpResult result;
  if (!HasHttpScheme(request.url)) {
    result.outcome = HttpOutcome::BadUrl;
    return result;
  }
  InitCurlOnce();
  CURL* curl = curl_easy_init();
  if (!curl) return result;
  Transfer t;
  t.curl = curl;
  t.request = &request;
  t.progress = progress;
  t.abort = abort;
  char errorText[CURL_ERROR_SIZE] = {};
  curl_slist* headers = nullptr;
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  // The peer is always checked: the old client accepted any host name and
  // date, which let anyone on the way swap a game's downloads.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  {
    std::lock_guard<std::mutex> lock(g_trustMutex);
    if (!g_trustedPemFile.empty()) {
      curl_easy_setopt(curl, CURLOPT_CAINFO, g_trustedPemFile.c_str());
      curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
  }
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, nullptr);
  if (request.proxy == "NO") {
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
  } else if (!request.proxy.empty()) {
    curl_easy_setopt(curl, CURLOPT_PROXY, request.proxy.c_str());
  }
  if (request.post) {
    headers = curl_slist_append(headers, ("Content-Type: " + request.contentType).c_str());
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
  } else {
    headers = curl_slist_append(headers, "Accept: */*");
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

  const CURLcode code = curl_easy_perform(curl);
  // A response without a body never reached OnBody: its head is read here.
  if (code == CURLE_OK && !t.lengthKnown) TakeResponseHead(t);
  long status = -1;
  if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0) {
    result.status = static_cast<int32_t>(status);
    if (progress) progress->status.store(result.status, std::memory_order_relaxed);
  }
  result.detail = errorText[0] ? errorText : curl_easy_strerror(code);
  if (t.stop != HttpOutcome::Ok) {
    result.outcome = t.stop;
  } else if (code == CURLE_OK) {
    if (result.status != kHttpOk) {
      result.outcome = HttpOutcome::NotOk;
    } else if (t.declared >= 0 && static_cast<int64_t>(t.body.size()) != t.declared) {
      result.outcome = HttpOutcome::LengthMismatch;
    } else {
      result.outcome = HttpOutcome::Ok;
      result.body = std::move(t.body);
    }
  } else if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE ||
             code == CURLE_SSL_CERTPROBLEM) {
    result.outcome = HttpOutcome::CertificateRefused;
  } else if (code == CURLE_PARTIAL_FILE) {
    result.outcome = HttpOutcome::LengthMismatch;
  } else if (code == CURLE_ABORTED_BY_CALLBACK) {
    result.outcome = HttpOutcome::Aborted;
  } else {
    result.outcome = HttpOutcome::Failed;
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return result;
}

}  // namespace Platform
