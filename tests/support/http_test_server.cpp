// Starts and ends the local test HTTP server.
#include "tests/support/http_test_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace test_support {
namespace {
std::string SourceDir() { return RUNNER_TEST_SOURCE_DIR; }
std::string CertificateFolder() { return SourceDir() + "/tests/platform/net/certs/"; }
}  // namespace

std::string TestCertificateAuthorityFile() { return CertificateFolder() + "ca.pem"; }

LocalHttpServer::LocalHttpServer(const std::string& root, bool tls, bool wrongHost) : tls_(tls) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  const std::string script = SourceDir() + "/tests/support/http_test_server.py";
  const std::string cert = tls ? CertificateFolder() + (wrongHost ? "wronghost-server.pem" : "local-server.pem") : "";
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    constexpr const char* kSystemPython = "/usr/bin/python3";
    std::vector<const char*> argv = {kSystemPython, script.c_str(), "--root", root.c_str()};
    if (tls) {
      argv.push_back("--cert");
      argv.push_back(cert.c_str());
    }
    argv.push_back(nullptr);
    // Debian's interpreter first: a version manager's wrapper on the path
    // takes a second to start. It is named by its full path: Python finds
    // its library through argv[0], and a bare "python3" is looked up in PATH,
    // where another installation's interpreter would lend it its library.
    execv(kSystemPython, const_cast<char* const*>(argv.data()));
    argv[0] = "python3";
    execvp(argv[0], const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  stdinPipe_ = in[1];
  if (pid_ < 0) {
    close(out[0]);
    return;
  }
  FILE* reader = fdopen(out[0], "r");
  char line[64] = {};
  if (reader && std::fgets(line, sizeof line, reader) && std::strncmp(line, "PORT ", 5) == 0)
    port_ = std::atoi(line + 5);
  if (reader) std::fclose(reader);
}

LocalHttpServer::~LocalHttpServer() {
  if (stdinPipe_ >= 0) close(stdinPipe_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

std::string LocalHttpServer::Url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace test_support
