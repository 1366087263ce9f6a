// HTTP and HTTPS requests against a local server on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/net.h"
#include "tests/support/http_test_server.h"
#include "tests/support/scoped_environment.h"

namespace {

// Each test starts its own local server over a temporary folder, sends real requests through
// Platform::HttpFetch and checks the outcome, status, body or progress that comes back. The
// fixture writes hello.txt and installs the test certificate authority first, and undoes both
// afterwards. Plain requests go through Get, while tests that need a POST, a smaller cap or an
// abort flag fill in their own HttpRequest. A server's Url is used only after Running has been
// checked.
constexpr int64_t kCap = 1 << 20;

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time in separate folders, as
    // TearDown deletes the whole folder.
    root_ = std::filesystem::temp_directory_path() / ("runner-http-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    std::ofstream(root_ / "hello.txt", std::ios::binary) << "hello world";
    // The authority is set outside any single request, so it holds for the HTTPS requests that
    // follow until it is replaced.
    Platform::SetTrustedCertificatesForTesting(test_support::TestCertificateAuthorityFile());
  }
  void TearDown() override {
    Platform::SetTrustedCertificatesForTesting("");
    std::filesystem::remove_all(root_);
  }
  // Passes no abort flag, so the call returns only when the transfer has ended by itself. Progress
  // may be null when the counts don't matter.
  Platform::HttpResult Get(const std::string& url, Platform::HttpProgress* progress = nullptr) {
    Platform::HttpRequest request;
    request.url = url;
    // The echo test compares this text with what the server received, so both must change
    // together.
    request.userAgent = "ZARN RPG EDITOR";
    request.maxBodyBytes = kCap;
    request.proxy = "NO";
    return Platform::HttpFetch(request, progress, nullptr);
  }
  std::filesystem::path root_;
};

TEST_F(HttpClientTest, GetOverHttpAndHttpsGivesTheBodyAndTheStatus) {
  for (bool tls : {false, true}) {
    test_support::LocalHttpServer server(root_.string(), tls);
    ASSERT_TRUE(server.Running());
    Platform::HttpProgress progress;
    Platform::HttpResult result = Get(server.Url("/files/hello.txt"), &progress);
    EXPECT_EQ(result.outcome, Platform::HttpOutcome::Ok) << tls << " " << result.detail;
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "hello world");
    // The fixture writes "hello world" without a line end, so the body is exactly 11 bytes.
    EXPECT_EQ(progress.received.load(), 11);
    EXPECT_EQ(progress.total.load(), 11);
  }
}

// The test server starts whatever PATH holds: here another Python
// installation comes first, whose library (a landmark "os.py" that stops any
// interpreter loading it) a system interpreter called plain "python3" would
// take for its own.
TEST_F(HttpClientTest, TheTestServerStartsWhateverPathHolds) {
  const std::filesystem::path other = root_ / "other-python";
  std::filesystem::create_directories(other / "bin");
  {
    // The inner scope closes the stream, so the script is complete on disk before its permissions
    // change and the server starts.
    std::ofstream wrapper(other / "bin" / "python3");
    // A server started through this python3 would exit at once with status 1, and Running would
    // fail.
    wrapper << "#!/bin/sh\nexit 1\n";
  }
  std::filesystem::permissions(other / "bin" / "python3", std::filesystem::perms::owner_all);
  // Covers minor versions 0 to 30, so the interpreter finds a matching library folder whichever of
  // them it is.
  for (int minor = 0; minor <= 30; ++minor) {
    const std::filesystem::path lib = other / "lib" / ("python3." + std::to_string(minor));
    std::filesystem::create_directories(lib);
    std::ofstream(lib / "os.py") << "raise SystemExit('the library of another installation')\n";
  }
  const char* path = std::getenv("PATH");
  // The old value is copied into the new string before PATH changes, because the pointer from
  // getenv may not outlive the change.
  ScopedEnvironment env("PATH", (other / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
  test_support::LocalHttpServer server(root_.string(), false);
  ASSERT_TRUE(server.Running());
  EXPECT_EQ(Get(server.Url("/files/hello.txt")).body, "hello world");
}

TEST_F(HttpClientTest, RequestsCarryTheAgentTheAcceptHeaderAndThePostContentType) {
  test_support::LocalHttpServer server(root_.string(), false);
  ASSERT_TRUE(server.Running());
  Platform::HttpResult get = Get(server.Url("/echo?a=b"));
  // The echo separates method, content type, agent, accept header, query and body with bars; a GET
  // leaves the second and last fields empty.
  EXPECT_EQ(get.body, "GET||ZARN RPG EDITOR|*/*|a=b|");
  Platform::HttpRequest post;
  post.url = server.Url("/echo");
  post.post = true;
  post.contentType = "application/json";
  post.body = "{\"k\":1}";
  post.userAgent = "ZARN RPG EDITOR";
  post.maxBodyBytes = kCap;
  post.proxy = "NO";
  Platform::HttpResult result = Platform::HttpFetch(post, nullptr, nullptr);
  EXPECT_EQ(result.body, "POST|application/json|ZARN RPG EDITOR|*/*||{\"k\":1}");
}

// Each row: a server that misbehaves, and what the client makes of it.
TEST_F(HttpClientTest, ServersThatLieAboutTheirBodyFailTheRequest) {
  test_support::LocalHttpServer server(root_.string(), false);
  ASSERT_TRUE(server.Running());
  struct Row {
    const char* path;
    Platform::HttpOutcome outcome;
  } rows[] = {
      {"/short.bin", Platform::HttpOutcome::LengthMismatch},
      {"/huge.bin", Platform::HttpOutcome::TooLarge},
      {"/negative.bin", Platform::HttpOutcome::Failed},
      {"/missing", Platform::HttpOutcome::NotOk},
  };
  for (const Row& row : rows) {
    Platform::HttpResult result = Get(server.Url(row.path));
    EXPECT_EQ(result.outcome, row.outcome) << row.path << " " << result.detail;
    // A failed request hands over no partial body, even when bytes had already arrived.
    EXPECT_TRUE(result.body.empty()) << row.path;
  }
  EXPECT_EQ(Get(server.Url("/missing")).status, 404);
  // A body longer than declared is never read past its declared length.
  Platform::HttpResult longer = Get(server.Url("/long.bin"));
  // Only the upper bound is checked, so a cut body and an empty one both pass.
  EXPECT_LE(longer.body.size(), 10u);
  // A body without a length is taken to the end, up to the cap.
  EXPECT_EQ(Get(server.Url("/nolength.txt")).body, "no length here");
}

TEST_F(HttpClientTest, ABodyOverTheCapIsRefused) {
  test_support::LocalHttpServer server(root_.string(), false);
  ASSERT_TRUE(server.Running());
  Platform::HttpRequest request;
  request.url = server.Url("/nolength.txt");
  // The body "no length here" has 14 bytes and declares no length, so the cap of 5 has to be
  // applied as bytes arrive.
  request.maxBodyBytes = 5;
  request.proxy = "NO";
  EXPECT_EQ(Platform::HttpFetch(request, nullptr, nullptr).outcome, Platform::HttpOutcome::TooLarge);
}

TEST_F(HttpClientTest, CertificatesAreVerified) {
  // Runs while the test authority is still installed, so a missing authority can't be the reason
  // for this refusal.
  test_support::LocalHttpServer wrongHost(root_.string(), true, true);
  ASSERT_TRUE(wrongHost.Running());
  EXPECT_EQ(Get(wrongHost.Url("/files/hello.txt")).outcome, Platform::HttpOutcome::CertificateRefused);
  // Without the test authority the local certificate is not trusted either.
  test_support::LocalHttpServer local(root_.string(), true);
  ASSERT_TRUE(local.Running());
  Platform::SetTrustedCertificatesForTesting("");
  Platform::HttpResult untrusted = Get(local.Url("/files/hello.txt"));
  EXPECT_EQ(untrusted.outcome, Platform::HttpOutcome::CertificateRefused);
  EXPECT_TRUE(untrusted.body.empty());
}

TEST_F(HttpClientTest, RedirectsAreFollowedAndOtherSchemesRefused) {
  test_support::LocalHttpServer server(root_.string(), false);
  ASSERT_TRUE(server.Running());
  EXPECT_EQ(Get(server.Url("/redirect")).body, "hello world");
  EXPECT_EQ(Get("file:///etc/passwd").outcome, Platform::HttpOutcome::BadUrl);
  EXPECT_EQ(Get("FILE:///etc/passwd").outcome, Platform::HttpOutcome::BadUrl);
  // "httpx" begins with "http", so comparing only the start of the scheme would let it through.
  EXPECT_EQ(Get("httpx://127.0.0.1/").outcome, Platform::HttpOutcome::BadUrl);
}

// The scheme is taken in any letter case, as games write it.
TEST_F(HttpClientTest, TheSchemeIsTakenInAnyLetterCase) {
  for (bool tls : {false, true}) {
    test_support::LocalHttpServer server(root_.string(), tls);
    ASSERT_TRUE(server.Running());
    const std::string url = server.Url("/files/hello.txt");
    const size_t colon = url.find("://");
    ASSERT_NE(colon, std::string::npos);
    for (const std::string scheme : {tls ? "HTTPS" : "HTTP", tls ? "Https" : "hTtP"}) {
      SCOPED_TRACE(scheme);
      // The tail starts at "://", so only the scheme's letters differ from the server's own
      // address.
      const Platform::HttpResult result = Get(scheme + url.substr(colon));
      EXPECT_EQ(result.outcome, Platform::HttpOutcome::Ok) << result.detail;
      EXPECT_EQ(result.body, "hello world");
    }
  }
}

TEST_F(HttpClientTest, TheAbortFlagEndsATransferMidway) {
  test_support::LocalHttpServer server(root_.string(), false);
  ASSERT_TRUE(server.Running());
  Platform::HttpRequest request;
  request.url = server.Url("/slow.bin");
  request.maxBodyBytes = kCap;
  request.proxy = "NO";
  Platform::HttpProgress progress;
  std::atomic<bool> abort{false};
  Platform::HttpResult result;
  // The worker writes result without a lock, so it may be read only after join; progress and abort
  // are atomic because both threads use them during the transfer.
  std::thread worker([&] { result = Platform::HttpFetch(request, &progress, &abort); });
  // Until the first bytes arrive, however long that takes (the body never
  // ends by itself).
  while (progress.received.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Set only once bytes have arrived, so the abort meets a running transfer and not one still
  // connecting.
  abort = true;
  worker.join();
  EXPECT_EQ(result.outcome, Platform::HttpOutcome::Aborted);
  // Far below the cap of 1,048,576 bytes, so the flag ended the transfer and not the size limit.
  EXPECT_LT(progress.received.load(), 100000);
}

}  // namespace
