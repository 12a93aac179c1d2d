/*
 * Writes to printer ports backed by real pipes and device files, and checks which error each kind
 * of failure becomes. The fixture makes a named pipe and keeps its reading end, so a test can read
 * what arrived, leave it unread to stall the writer, or close it to play a printer that goes away.
 * A thrown ProgramError is turned into a value, so its code and device can be compared.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "printers/PrinterPorts.h"
#include "runtime/Errors.h"
#include "support/TestSession.h"

namespace quamo::printers {

using namespace runtime;
namespace {

// Real device files and named pipes standing in for printers.
class PrinterPorts : public ::testing::Test {
 protected:
  ~PrinterPorts() override {
    if (reader_ >= 0) ::close(reader_);
  }

  // A named pipe with a reader that takes nothing until the test reads.
  std::string PipeWithReader(const std::string& name) {
    std::string path = (dir / name).string();
    if (::mkfifo(path.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo " << path;
    // Without O_NONBLOCK this open would wait for a writer that the same thread has yet to start.
    // reader_ holds one descriptor, so a test calls this once at most.
    reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_GE(reader_, 0);
    return path;
  }

  std::string ReadPipe() {
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    // Ends when the pipe is empty, whether the writer has closed (0) or still holds it open (-1),
    // so it also works before Close.
    while ((n = ::read(reader_, buffer, sizeof buffer)) > 0)
      bytes.append(buffer, static_cast<size_t>(n));
    return bytes;
  }

  // The error a failing operation raised, or none.
  template <class F>
  static std::optional<ProgramError> ErrorOf(F&& operation) {
    try {
      operation();
    } catch (const ProgramError& e) {
      return e;
    }
    return std::nullopt;
  }

  test::TempDir dir;
  int reader_ = -1;
};

TEST_F(PrinterPorts, BytesReachTheDeviceUnchanged) {
  PortTable table{{"LPT1", {PipeWithReader("lp0")}}};
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  auto out = OpenPrinterPort("LPT1", table);
  out->Write(all);
  out->Write("\r\n");
  out->Close();
  EXPECT_EQ(ReadPipe(), all + "\r\n");
}

TEST_F(PrinterPorts, SecondDeviceIsUsedWhereTheFirstDoesNotExist) {
  std::string usb = PipeWithReader("usb-lp0");
  PortTable table{{"LPT1", {(dir / "lp0").string(), usb}}};
  auto out = OpenPrinterPort("LPT1", table);
  // Split because E is a hex digit and would be read as part of the escape.
  out->Write(
      "\x1b"
      "E");
  EXPECT_EQ(ReadPipe(),
            "\x1b"
            "E");
  EXPECT_FALSE(std::filesystem::exists(dir / "lp0")) << "no file in place of a device";
}

TEST_F(PrinterPorts, PortsThatCannotBeOpenedAreDeviceFaults) {
  // The old content shows at the end that the refused file was not written to.
  dir.Write("plain-lp1", "old");
  std::string lonelyPipe = (dir / "nobody").string();
  ASSERT_EQ(::mkfifo(lonelyPipe.c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::string port;
    PortTable table;
  } cases[] = {
      {"missing devices", "LPT1", {{"LPT1", {(dir / "lp0").string(), (dir / "usb/lp0").string()}}}},
      {"a pipe nobody listens on", "LPT2", {{"LPT2", {lonelyPipe}}}},
      {"a plain file where the device belongs", "LPT2", {{"LPT2", {(dir / "plain-lp1").string()}}}},
      {"no device listed", "LPT2", {{"LPT2", {}}}},
      {"a port the table lacks", "LPT2", {{"LPT1", {lonelyPipe}}}},
  };
  for (const Case& c : cases) {
    auto error = ErrorOf([&] { OpenPrinterPort(c.port, c.table); });
    ASSERT_TRUE(error) << c.what;
    EXPECT_EQ(error->code(), code::kDeviceFault) << c.what;
    // The device name is four characters and four blanks, eight in all.
    EXPECT_EQ(error->device(), c.port + "    ") << c.what;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "lp0"));
  EXPECT_FALSE(std::filesystem::exists(dir / "usb"));
  EXPECT_EQ(dir.Read("plain-lp1"), "old");
}

TEST_F(PrinterPorts, NoSpaceOnTheDeviceIsOutOfPaper) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  PortTable table{{"LPT2", {"/dev/full"}}};
  // Opened outside ErrorOf, so a fault at opening cannot pass for the one expected from Write.
  auto out = OpenPrinterPort("LPT2", table);
  auto error = ErrorOf([&] {
    out->Write(
        "\x1b"
        "E\r\n");
  });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), code::kOutOfPaper);
  EXPECT_EQ(error->device(), "LPT2    ");
}

TEST_F(PrinterPorts, PrinterThatTakesNothingTimesOut) {
  PortTable table{{"LPT1", {PipeWithReader("lp0")}}};
  auto out = OpenPrinterPort("LPT1", table, 50);
  // More than any pipe holds, so the write stalls once the pipe is full.
  std::string job(4 << 20, 'x');
  auto error = ErrorOf([&] { out->Write(job); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), code::kDeviceTimeout);
  EXPECT_EQ(error->device(), "LPT1    ");
}

TEST_F(PrinterPorts, PrinterThatGoesAwayIsADeviceFault) {
  PortTable table{{"LPT1", {PipeWithReader("lp0")}}};
  // The port has to be open before the reader closes; a pipe nobody reads is refused at opening.
  auto out = OpenPrinterPort("LPT1", table);
  ::close(reader_);
  // Keeps the destructor from closing the same descriptor number again.
  reader_ = -1;
  // Without care this write would end the process with SIGPIPE.
  auto error = ErrorOf([&] { out->Write("abc"); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), code::kDeviceFault);
}

}  // namespace
}  // namespace quamo::printers
