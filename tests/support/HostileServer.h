#pragma once
// A printer or CUPS server that does not behave, for tests: an HTTP server on
// 127.0.0.1 (a free port) that answers every request the same wrong way: it asks for
// a password (401), sends the client elsewhere (301, 302, 303, 307), or takes the
// connection and never answers. It runs on a thread of its own until destroyed.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quamo::test {

class HostileServer {
 public:
  enum class Answer { Password, Redirect, Silence };
  struct Options {
    Answer answer = Answer::Silence;
    int redirectStatus = 301;
    std::string location;  // the redirect's target; empty: the same server, another path
  };
  explicit HostileServer(Options options);
  ~HostileServer();
  HostileServer(const HostileServer&) = delete;
  HostileServer& operator=(const HostileServer&) = delete;

  int port() const { return port_; }
  // ipp://127.0.0.1:PORT/ipp/print
  std::string Uri() const;
  // 127.0.0.1:PORT, for CUPS_SERVER
  std::string Server() const;
  // How many requests have come in so far (their header read whole).
  int Requests() const { return requests_; }
  // How many connections it has taken.
  int Connections() const { return connections_; }
  // True when some request carried credentials (an Authorization header).
  bool SawCredentials() const { return credentials_; }

 private:
  void Run();

  Options options_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<int> requests_{0}, connections_{0};
  std::atomic<bool> credentials_{false};
  std::thread thread_;
};

// CUPS_SERVER set to `server` for as long as the object lives, for libcups in this
// process (every thread that starts to use libcups meanwhile reads it).
class CupsServerSetting {
 public:
  explicit CupsServerSetting(const std::string& server);
  ~CupsServerSetting();
  CupsServerSetting(const CupsServerSetting&) = delete;
  CupsServerSetting& operator=(const CupsServerSetting&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace quamo::test
