#pragma once
// Real printers on localhost for tests, each in a temporary directory of its own and
// on free ports, stopped when the object goes: an IPP printer (ippeveprinter with a
// private D-Bus), a private CUPS server with a queue, and a raw socket listener (socat).
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quamo::test {

// A child process started without a shell; stopped (TERM, then KILL) on destruction.
class Child {
 public:
  Child() = default;
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
        const std::filesystem::path& log);
  ~Child();
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  pid_t pid() const { return pid_; }
  void Signal(int sig) const;
  void Stop();

 private:
  pid_t pid_ = -1;
};

// Runs a program to its end; its exit status (-1 when it could not run).
int RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::filesystem::path& log);

// A TCP port on 127.0.0.1 that nothing listens on at the moment.
int FreePort();
// True once something accepts connections on localhost:port, waiting up to 10 s.
bool WaitForListener(int port);

class IppPrinter {
 public:
  struct Options {
    // document-format-supported; ignored with an attributes file
    std::string formats = "application/vnd.hp-pcl,application/pdf";
    // Attributes of the printer (media lists with envelopes); empty: ippeveprinter's own.
    std::string attributes;
    bool tls = false;  // ipps:// with a certificate of its own
  };
  IppPrinter();
  explicit IppPrinter(Options options);
  ~IppPrinter();

  std::string Uri() const;  // ipp://localhost:PORT/ipp/print (ipps:// with TLS)
  int port() const { return port_; }
  bool Running() const { return running_; }

  // Trays emptied (media-empty, media-needed) or filled again.
  void EmptyTrays();
  void FillTrays();
  // The print command fails (the job is aborted), or prints again.
  void FailJobs(bool fail);
  // Each job takes `seconds` to print (0: prints at once again).
  void SlowJobs(int seconds);
  // A job from another client (ipptool).
  bool SendJob(const std::string& bytes, const std::string& format);
  void Freeze();  // SIGSTOP: connections are taken, nothing answers
  void Thaw();
  void Kill();   // gone
  void Start();  // back on the same port, without the jobs it had

  // Every document printed so far, oldest first, and the variables its print command saw.
  std::vector<std::string> Printed() const;
  std::vector<std::map<std::string, std::string>> PrintedEnvironments() const;
  // Waits until `count` documents have been printed (up to `seconds`).
  bool WaitForPrinted(size_t count, double seconds = 15) const;
  const std::filesystem::path& dir() const { return dir_; }

 private:
  void Media(int letterLevel, int envelopeLevel);

  Options options_;
  std::filesystem::path dir_;
  int port_ = 0;
  bool running_ = false;
  Child bus_, printer_;
};

// A private cupsd on its own port and directory. The process's CUPS_SERVER points at
// it for as long as it lives.
class CupsServer {
 public:
  CupsServer();
  ~CupsServer();
  std::string Server() const;  // localhost:PORT
  // A queue for an IPP printer with the driverless model; `isDefault` makes it the
  // server's default destination.
  bool AddQueue(const std::string& name, const std::string& printerUri, bool isDefault);
  std::map<std::string, std::string> Env() const;  // for programs that use this server

 private:
  std::filesystem::path dir_;
  int port_ = 0;
  Child cupsd_;
  std::string oldServer_;
  bool hadServer_ = false;
};

// socat taking raw TCP connections on localhost; each connection's bytes become one file.
class SocketListener {
 public:
  explicit SocketListener(int port = 0);  // 0: a free port
  ~SocketListener();
  std::string Uri() const;  // socket://localhost:PORT
  int port() const { return port_; }
  // The bytes of each connection that has ended, oldest first.
  std::vector<std::string> Received() const;
  bool WaitForReceived(size_t count, double seconds = 15) const;

 private:
  std::filesystem::path dir_;
  int port_ = 0;
  Child socat_;
};

}  // namespace quamo::test
