/*
 * Runs a small HTTP server on loopback that gives one chosen wrong answer, and separately sets an
 * environment variable for the life of an object. The constructor opens the listener and a wake
 * pipe and then starts a thread, which does the accepting, reading and answering and owns the
 * connections. The destructor wakes that thread through the pipe and joins it. Tests follow what
 * happened through atomic counters and a flag.
 */
#include "support/HostileServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <stdexcept>

namespace quamo::test {

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

const char* Reason(int status) {
  switch (status) {
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
  }
  return "Redirect";
}

}  // namespace

HostileServer::HostileServer(Options options) : options_(std::move(options)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 64) != 0)
    throw std::runtime_error("the hostile server cannot listen");
  // The port was left at 0, so the kernel picked a free one; this reads back which.
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // The default target needs the port, so it cannot be filled in any earlier.
  if (options_.location.empty())
    options_.location = "http://127.0.0.1:" + std::to_string(port_) + "/elsewhere";
  if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  // Started last, since Run() uses the listener, the pipe and the finished options.
  thread_ = std::thread([this] { Run(); });
}

HostileServer::~HostileServer() {
  // poll() waits without a timeout, so a byte in the pipe is what ends the thread. The descriptors
  // are closed only after the join because Run() uses them until then.
  char stop = 1;
  (void)!::write(wake_[1], &stop, 1);
  thread_.join();
  ::close(wake_[0]);
  ::close(wake_[1]);
  ::close(listener_);
}

std::string HostileServer::Uri() const {
  return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print";
}

std::string HostileServer::Server() const {
  return "127.0.0.1:" + std::to_string(port_);
}

void HostileServer::Run() {
  struct Connection {
    std::string header;
    bool answered = false;
  };
  std::map<int, Connection> open;
  for (;;) {
    // Rebuilt each round with the pipe at 0 and the listener at 1, so clients begin at index 2.
    // One accepted in this round is first polled in the next.
    std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    for (const auto& [fd, c] : open) fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        open[fd] = {};
        ++connections_;
      }
    }
    for (size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      int fd = fds[i].fd;
      Connection& c = open[fd];
      char buffer[4096];
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) {
        ::close(fd);
        open.erase(fd);
        continue;
      }
      if (c.answered) continue;  // what follows the answer is read and dropped
      c.header.append(buffer, static_cast<size_t>(n));
      // A header may come in pieces, so the search runs over all that has been gathered, which
      // also finds a blank line split between two reads.
      size_t end = c.header.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      ++requests_;
      // The leading line break makes the name match only at the start of a header line, and lower
      // case is used because header names ignore case.
      if (Lower(c.header.substr(0, end)).find("\r\nauthorization:") != std::string::npos)
        credentials_ = true;
      if (options_.answer == Answer::Silence) {
        c.answered = true;  // taken, and never answered
        continue;
      }
      std::string answer =
          options_.answer == Answer::Password
              ? "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"printer\"\r\n"
              : "HTTP/1.1 " + std::to_string(options_.redirectStatus) + " " +
                    Reason(options_.redirectStatus) + "\r\nLocation: " + options_.location + "\r\n";
      answer += "Content-Length: 0\r\nConnection: close\r\n\r\n";
      (void)!::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
      // The client closes; until then whatever it still sends is dropped, so no reset
      // overtakes the answer.
      ::shutdown(fd, SHUT_WR);
      c.answered = true;
    }
  }
  for (const auto& [fd, c] : open) ::close(fd);
}

CupsServerSetting::CupsServerSetting(const std::string& server) {
  // Copied into a string, as the setenv below may invalidate the pointer getenv returned.
  if (const char* old = std::getenv("CUPS_SERVER")) old_ = old;
  ::setenv("CUPS_SERVER", server.c_str(), 1);
}

CupsServerSetting::~CupsServerSetting() {
  if (old_)
    ::setenv("CUPS_SERVER", old_->c_str(), 1);
  else
    ::unsetenv("CUPS_SERVER");
}

}  // namespace quamo::test
