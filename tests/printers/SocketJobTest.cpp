// A raw socket printer of the test's own on 127.0.0.1 that takes the job, or resets
// the connection before or while it takes it.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "printers/SocketJob.h"
#include "runtime/Errors.h"

namespace quamo::printers {
namespace {

// What the printer does with each connection, in order.
enum class Takes {
  Nothing,    // resets the connection before it reads a byte
  Hundred,    // reads 100 bytes, then resets
  Everything  // reads until the end of the job, then closes
};

class SocketPrinter {
 public:
  explicit SocketPrinter(std::vector<Takes> plan) : plan_(std::move(plan)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&a), len), 0);
    EXPECT_EQ(::listen(listener_, 4), 0);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~SocketPrinter() {
    Stop();
    ::close(listener_);
  }
  int port() const { return port_; }
  // Stops taking connections; what each connection that read to the end was given.
  const std::vector<std::string>& Taken() {
    Stop();
    return taken_;
  }

 private:
  void Serve() {
    for (Takes t : plan_) {
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      std::string got;
      char buffer[4096];
      if (t == Takes::Hundred) {
        while (got.size() < 100) {
          ssize_t n = ::recv(fd, buffer, 100 - got.size(), 0);
          if (n <= 0) break;
          got.append(buffer, static_cast<size_t>(n));
        }
      }
      if (t == Takes::Everything) {
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
          got.append(buffer, static_cast<size_t>(n));
        taken_.push_back(got);
      } else {
        // Closed with bytes unread and no lingering: the kernel answers with a reset.
        linger hard{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
      }
      ::close(fd);
    }
  }

  void Stop() {
    if (!thread_.joinable()) return;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
  }

  std::vector<Takes> plan_;
  int listener_ = -1;
  int port_ = 0;
  std::vector<std::string> taken_;
  std::thread thread_;
};

TEST(SocketJob, APrinterThatResetsTheConnectionHasNotTakenTheJob) {
  struct Row {
    std::string name;
    std::vector<Takes> plan;
    std::vector<int> errors;
    bool shortJob = false;  // sent whole before the reset comes: met while draining
  };
  const std::vector<Row> rows = {
      {"taken whole", {Takes::Everything}, {}},
      {"reset before any byte", {Takes::Nothing, Takes::Everything}, {runtime::code::kDeviceFault}},
      {"reset after 100 bytes", {Takes::Hundred, Takes::Everything}, {runtime::code::kDeviceFault}},
      {"a short job, reset before any byte",
       {Takes::Nothing, Takes::Everything},
       {runtime::code::kDeviceFault},
       true},
  };
  std::string longJob;
  for (int i = 0; longJob.size() < 64 * 1024; ++i) longJob += "line " + std::to_string(i) + "\r\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string job = row.shortJob ? "\x1b"
                                           "E short job\r\n"
                                         : longJob;
    std::vector<int> errors;
    {
      // The printer's own thread serves its plan while the job is closed here.
      SocketPrinter printer(row.plan);
      PortSetup setup;
      setup.port = "LPT1";
      setup.destination.kind = DestinationKind::Socket;
      setup.destination.host = "127.0.0.1";
      setup.destination.port = printer.port();
      setup.timeoutMs = 5000;
      auto out = MakeSocketJob(setup, PrinterServices{});
      out->Write(job);
      // As the printer box's handler does: each error shown, then Close again.
      for (int tries = 0; tries < 3; ++tries) {
        try {
          out->Close();
          break;
        } catch (const runtime::ProgramError& e) {
          errors.push_back(e.code());
          EXPECT_EQ(e.device(), "LPT1    ");
          // The reason for the end of the run says what the printer did.
          EXPECT_TRUE(e.detail().starts_with("the printer broke off the job")) << e.detail();
        }
      }
      EXPECT_EQ(errors, row.errors);
      EXPECT_EQ(printer.Taken(), std::vector<std::string>{job});
    }
  }
}

}  // namespace
}  // namespace quamo::printers
