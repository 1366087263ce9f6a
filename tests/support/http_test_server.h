// A local HTTP or HTTPS server for tests (tests/support/http_test_server.py),
// listening on 127.0.0.1 only, started by the test and ended with it.
#pragma once

#include <string>
#include <sys/types.h>

namespace test_support {

class LocalHttpServer {
 public:
  // tls: serve HTTPS with the test authority's certificate for 127.0.0.1;
  // wrongHost: with its certificate for another host name instead.
  // root: the folder that /files/ serves.
  LocalHttpServer(const std::string& root, bool tls, bool wrongHost = false);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  bool Running() const { return port_ > 0; }
  int Port() const { return port_; }
  // "http://127.0.0.1:<port>" + path (https for a TLS server).
  std::string Url(const std::string& path) const;

 private:
  pid_t pid_ = -1;
  int stdinPipe_ = -1;
  int port_ = 0;
  bool tls_ = false;
};

// The PEM file of the authority that signed the test certificates.
std::string TestCertificateAuthorityFile();

}  // namespace test_support
