// Files as a Linux system keeps them: lines ended by LF, FIFOs, devices, sockets and
// symbolic links planted by another user in a shared directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "printers/OpenPort.h"
#include "printers/PrinterServices.h"
#include "runtime/DosFileSystem.h"
#include "runtime/Errors.h"
#include "support/TestSession.h"

namespace quamo::runtime {
namespace {

constexpr uid_t kOther = 65534;  // nobody
// A user who is neither root nor kOther, for the cases where the directory and the entry in it
// belong to two different strangers. Both are plain numbers, so no account has to exist for them.
constexpr uid_t kThird = 65533;

using test::CodeOf;

// Runs `body` in a child process, as `uid` when one is given, and returns the error
// code it reported or 0. A child that has not ended after 20 s is stopped, so a
// call that waits for ever fails the test (-1) instead of stopping the suite.
int InChild(const std::function<void()>& body, int uid = -1) {
  // The body works on a copy of this process's memory, so nothing it stores in variables comes
  // back. Results reach the test through the exit status, which holds 8 bits, or through files.
  pid_t pid = fork();
  if (pid == 0) {
    // SIGALRM is left at its default action, which ends the child. WIFEXITED is then false and the
    // parent returns -1.
    alarm(20);
    // The group has to change first, because after setuid the process is no longer root and may
    // not change it. Status 200 marks a failed switch, apart from the codes the tests expect.
    if (uid >= 0 && (setgid(static_cast<gid_t>(uid)) != 0 || setuid(static_cast<uid_t>(uid)) != 0))
      _exit(200);
    // _exit leaves at once, without running exit handlers or flushing output buffers that were
    // copied from the parent and would be printed twice.
    _exit(CodeOf(body));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Why the last PDF could not be written, as PrintPdfTo left it.
printers::PrinterProblems pdfProblems;

// Prints "NEW" through a pdf: port to `path`. The renderer is a stand-in: what is
// checked here is only where the PDF's bytes go.
void PrintPdfTo(const std::filesystem::path& path) {
  printers::PortSetup setup;
  // The name is also the key under which the reason for a failure is later looked up in
  // pdfProblems.
  setup.port = "LPT1";
  setup.destination.kind = printers::DestinationKind::PdfFile;
  setup.destination.path = path.string();
  printers::PrinterServices services;
  // The result does not depend on the job, so a target that holds NEW got the rendered bytes and
  // not the text "job" written to the port.
  services.renderPdf = [](std::string_view, int) { return std::string("NEW"); };
  services.mediaOf = [](std::string_view) { return printers::JobMedia{}; };
  // The reason can be read afterwards only when this runs in the test's own process; under InChild
  // it is stored in the child's copy.
  services.problems = &pdfProblems;
  auto out = printers::OpenPort(setup, services);
  out->Write("job");
  out->Close();
}

const char* EndName(LineEnd end) {
  // There is no default, so a compiler can warn when LineEnd gains a value. The return after the
  // switch is reached only by a value outside the enumeration.
  switch (end) {
    case LineEnd::None:
      return "";
    case LineEnd::Cr:
      return "<CR>";
    case LineEnd::Lf:
      return "<LF>";
    case LineEnd::CrLf:
      return "<CRLF>";
  }
  return "?";
}

// Every line of the file with the name of its line end after it.
std::string LinesAndEnds(InputChannel& in) {
  std::string out;
  while (!in.AtEnd()) {
    out += in.ReadLine();
    // LastLineEnd speaks of the line just read, so it has to follow ReadLine. A last line without
    // an end adds nothing, which is why "last" stands bare in the first case.
    out += EndName(in.LastLineEnd());
  }
  return out;
}

TEST(LineEnds, EachLineEndsAtCrLfCrOrLfAndTellsWhichItWas) {
  // In the row of empty lines, \n\r\n\r\r\n splits into LF, CRLF, a CR whose next byte is another
  // CR, and CRLF. The row with NULs gives its length because a plain literal would stop at the
  // first NUL; 11 takes in the literal's own terminator as one more to skip. In the two-read row,
  // 65535 letters and the CR fill 65536 bytes, so the LF is the first byte of the next 64 KiB.
  struct Case {
    const char* what;
    std::string bytes, lines;
  } cases[] = {
      {"each kind", "a\r\nb\rc\nlast", "a<CRLF>b<CR>c<LF>last"},
      {"LF lines", "one\ntwo\n", "one<LF>two<LF>"},
      {"empty lines", "\n\r\n\r\r\n", "<LF><CRLF><CR><CRLF>"},
      {"LF then CR is two ends", "a\n\rb", "a<LF><CR>b"},
      {"NULs skipped, also between CR and LF and before LF", std::string("a\r\0\0\nb\0\nc\0", 11),
       "a<CRLF>b<LF>c"},
      {"Ctrl-Z is a character", "x\x1a\n\x1a", "x\x1a<LF>\x1a"},
      {"CR and LF in two reads", std::string(65535, 'x') + "\r\ny",
       std::string(65535, 'x') + "<CRLF>y"},
      {"a long LF line", std::string(200000, 'w') + "\n", std::string(200000, 'w') + "<LF>"},
      {"empty file", "", ""},
  };
  test::TempDir dir;
  DosFileSystem fs(dir.path().string());
  for (const Case& c : cases) {
    dir.Write("T.ADD", c.bytes);
    auto in = fs.OpenInput("T.ADD");
    EXPECT_EQ(in->LastLineEnd(), LineEnd::None) << "before the first line: " << c.what;
    EXPECT_EQ(LinesAndEnds(*in), c.lines) << c.what;
    // Reading on after the last line is an error and not an empty line, for the empty file too.
    EXPECT_EQ(CodeOf([&] { in->ReadLine(); }), code::kInputPastEnd) << c.what;
  }
}

TEST(LineEnds, ALongLineIsHeldOnceWithoutRoomForASecondCopy) {
  test::TempDir dir;
  // The length lies just above 2097152, a power of two. A buffer that grew by doubling would end
  // at 4194304 bytes, far over the limit of 2750000 checked below.
  const std::string line(2200000, 'L');
  dir.Write("T.ADD", line + "\r\n2\n");
  DosFileSystem fs(dir.path().string());
  auto in = fs.OpenInput("T.ADD");
  std::string read = in->ReadLine();
  EXPECT_EQ(read, line);
  EXPECT_LT(read.capacity(), line.size() + line.size() / 4);
  // What was read beyond the long line has to be kept for the next call.
  EXPECT_EQ(in->ReadLine(), "2");
}

// An AF_UNIX socket bound at `path`; closed (the entry stays) when the test ends.
class BoundSocket {
 public:
  explicit BoundSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most one byte less than the array is copied, and the array starts zeroed, so the path
    // always ends in a NUL. A longer path is cut.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    // A failure is only recorded, as a constructor cannot use ASSERT; the tests check bound()
    // before they rely on the socket.
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~BoundSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

TEST(NotAFile, AnAddressFileThatIsNoRegularFileIsError75AtOnce) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "FIFO.ADD").c_str(), 0666), 0);
  std::filesystem::create_directory(dir / "DIR.ADD");
  // The devices are reached through links, so the kind that counts is that of the target and not
  // of the name in the directory.
  std::filesystem::create_symlink("/dev/zero", dir / "ZERO.ADD");
  std::filesystem::create_symlink("/dev/null", dir / "NULL.ADD");
  std::filesystem::create_symlink("FIFO.ADD", dir / "TOFIFO.ADD");
  BoundSocket socket((dir / "SOCK.ADD").string());
  ASSERT_TRUE(socket.bound());
  DosFileSystem fs(dir.path().string());
  // Each open runs in a child because a plain open of a FIFO waits for a writer. Such a wait would
  // end as -1 and not as the expected code.
  for (const char* name : {"FIFO.ADD", "DIR.ADD", "ZERO.ADD", "NULL.ADD", "TOFIFO.ADD", "SOCK.ADD"})
    EXPECT_EQ(InChild([&] { fs.OpenInput(name); }), code::kPathFileAccess) << name;
}

TEST(NotAFile, OutputToAFifoWithoutAReaderIsError75AtOnce) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "QUAMO.PRT").c_str(), 0666), 0);
  // A save that replaces by renaming could succeed here and leave a regular file where the FIFO
  // was, so this mode has to look at the kind of the target as well.
  ASSERT_EQ(::mkfifo((dir / "T.ADD").c_str(), 0666), 0);
  BoundSocket socket((dir / "SOCK.PRT").string());
  ASSERT_TRUE(socket.bound());
  DosFileSystem fs(dir.path().string());
  EXPECT_EQ(InChild([&] { fs.OpenOutput("QUAMO.PRT", OutputMode::Truncate); }),
            code::kPathFileAccess);
  EXPECT_EQ(InChild([&] { fs.OpenOutput("T.ADD", OutputMode::SafeReplace); }),
            code::kPathFileAccess);
  EXPECT_EQ(InChild([&] { fs.OpenOutput("SOCK.PRT", OutputMode::Truncate); }),
            code::kPathFileAccess);
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "QUAMO.PRT")) << "the FIFO is not replaced";
}

TEST(NotAFile, APdfFileFifoWithoutAReaderIsThePrinterBoxAtOnce) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "envelope.pdf").c_str(), 0666), 0);
  // The same kind of FIFO gives a path error when opened as a print file; through a printer port
  // the failure is reported as a device fault.
  EXPECT_EQ(InChild([&] { PrintPdfTo(dir / "envelope.pdf"); }), code::kDeviceFault);
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "envelope.pdf")) << "the FIFO is not replaced";
}

TEST(NotAFile, APrintFileFifoWithAReaderGetsTheJob) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "QUAMO.PRT").c_str(), 0666), 0);
  // Without blocking, the read end opens at once although nobody writes yet. It has to be open
  // before OpenOutput, which refuses a FIFO that has no reader.
  int reader = ::open((dir / "QUAMO.PRT").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  DosFileSystem fs(dir.path().string());
  auto out = fs.OpenOutput("QUAMO.PRT", OutputMode::Truncate);
  // The literal is split because E is a hexadecimal digit and would otherwise be taken into the
  // \x1b escape.
  out->Write(
      "\x1b"
      "E job bytes\r\n");
  out->Close();
  char buffer[64] = {};
  // The 14 bytes fit into the pipe, so one thread can write the whole job first and read it
  // afterwards.
  ssize_t n = ::read(reader, buffer, sizeof buffer);
  ::close(reader);
  // A failed read gives -1, which is turned into length 0 so that the comparison fails instead of
  // building a string of enormous length.
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0),
            "\x1b"
            "E job bytes\r\n");
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "QUAMO.PRT"));
}

TEST(NotAFile, AReaderThatLeavesMidJobIsAnErrorNotTheEndOfTheProgram) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "QUAMO.PRT").c_str(), 0666), 0);
  DosFileSystem fs(dir.path().string());
  // A write to a pipe without a reader raises SIGPIPE, which by default ends the process. In a
  // child that shows as -1 and the suite goes on.
  int code = InChild([&] {
    int reader = ::open((dir / "QUAMO.PRT").c_str(), O_RDONLY | O_NONBLOCK);
    // The reader is there for the open and gone before the write. Close is never called, so the
    // error has to come out of Write.
    auto out = fs.OpenOutput("QUAMO.PRT", OutputMode::Truncate);
    ::close(reader);
    out->Write("job");
  });
  EXPECT_EQ(code, code::kDeviceIoError) << "-1: ended by SIGPIPE";
}

// The signal mask of thread `tid` of this process, from /proc.
unsigned long long BlockedSignalsOf(pid_t tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  // The mask is written in hexadecimal after the seven characters of "SigBlk:", with signal n at
  // bit n - 1. If the line is not found, the result 0 reads as nothing blocked.
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  return 0;
}

// The system call thread `tid` waits in, -1 when it runs or is not in one.
long SystemCallOf(pid_t tid) {
  // For a thread that waits in a system call, the line begins with the number of that call; the
  // arguments after it are not read.
  std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  file >> number;
  return number;
}

// Where SIGPIPE is ignored, as for the whole full-screen run, a write goes out without
// any signal calls around it: the writer's mask stays as it was while the write waits
// for a slow reader.
TEST(NotAFile, AWriteWhereSigpipeIsIgnoredIsNotGuarded) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "QUAMO.PRT").c_str(), 0666), 0);
  DosFileSystem fs(dir.path().string());
  int code = InChild([&] {
    ::signal(SIGPIPE, SIG_IGN);
    // The read end does not block, so the loop that empties the pipe below can also notice that
    // the writer is done.
    int reader = ::open((dir / "QUAMO.PRT").c_str(), O_RDONLY | O_NONBLOCK);
    auto out = fs.OpenOutput("QUAMO.PRT", OutputMode::Truncate);
    std::atomic<pid_t> writer{0};
    std::atomic<bool> done{false};
    std::thread thread([&] {
      // /proc lists threads by their kernel id, which std::thread does not give. Storing it also
      // tells the main thread that the writer has started.
      writer = static_cast<pid_t>(::syscall(SYS_gettid));
      out->Write(std::string(1 << 20, 'x'));  // more than the pipe holds: it waits
      done = true;
    });
    while (writer == 0 || SystemCallOf(writer) != SYS_write) std::this_thread::yield();
    // The mask is looked at while the writer is inside write and before anything is read from the
    // pipe. The write cannot finish in that time, so a mask changed only around the call would
    // still be visible.
    const bool guarded = (BlockedSignalsOf(writer) >> (SIGPIPE - 1)) & 1;
    char buffer[65536];
    // The pipe has to be emptied before join, or the writer would wait for room and join would
    // wait for the writer. An empty pipe gives an error here, which just means try again.
    while (!done)
      if (::read(reader, buffer, sizeof buffer) <= 0) std::this_thread::yield();
    thread.join();
    // Thrown only after join, because destroying a thread that is still joinable ends the process
    // and the code would be lost.
    if (guarded) throw ProgramError(code::kDeviceFault);  // reported as 25
  });
  EXPECT_EQ(code, 0) << "25: SIGPIPE was blocked around the write";
}

// A directory shared by several users (mode and owners as each case gives them),
// a symbolic link planted in it as QUAMO.ADD and QUAMO.PRT, and the files the links
// point to in a directory of their own.
class PlantedLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also skips the test body, so the tests of this fixture can count on being
    // root.
    if (geteuid() != 0) GTEST_SKIP() << "planting a link owned by another user needs root";
    std::filesystem::create_directory(dir_ / "shared");
    std::filesystem::create_directory(dir_ / "victim");
    dir_.Write("victim/ADD", "VICTIM\r\n");
    dir_.Write("victim/PRT", "OLD JOB");
    dir_.Write("victim/PDF", "OLD PDF");
  }

  void Plant(mode_t mode, uid_t directoryOwner, uid_t linkOwner) {
    std::filesystem::path shared = dir_ / "shared";
    ASSERT_EQ(::chown(shared.c_str(), directoryOwner, directoryOwner), 0);
    ASSERT_EQ(::chmod(shared.c_str(), mode), 0);
    // remove takes away the link and not its target, and a name that is not there is no error.
    // That lets Plant run again for each case.
    for (const char* name : kLinks) std::filesystem::remove(shared / name);
    // A relative target is resolved from the directory that holds the link, hence the "..". The
    // print file's link is absolute, so both forms are covered.
    std::filesystem::create_symlink("../victim/ADD", shared / "QUAMO.ADD");
    std::filesystem::create_symlink(dir_ / "victim/PRT", shared / "QUAMO.PRT");
    std::filesystem::create_symlink("../victim/PDF", shared / "envelope.pdf");
    // lchown changes the owner of the link itself; chown would follow it and change the victim's
    // file.
    for (const char* name : kLinks)
      ASSERT_EQ(::lchown((shared / name).c_str(), linkOwner, linkOwner), 0);
  }

  static constexpr const char* kLinks[] = {"QUAMO.ADD", "QUAMO.PRT", "envelope.pdf"};
  test::TempDir dir_;
};

TEST_F(PlantedLinks, AreFollowedOnlyAsTheKernelsProtectedSymlinksRuleWould) {
  // In a sticky directory that everyone may write, a link is followed only if it belongs to the
  // user who follows it or to the owner of the directory. The test runs as root, so "the user" is
  // 0: with directory owner 0 and link owner kOther neither holds and the link is refused. Mode
  // 01755 is sticky but closed to others, so the rule does not apply.
  struct Case {
    const char* what;
    mode_t mode;
    uid_t directoryOwner, linkOwner;
    bool followed;
  } cases[] = {
      {"sticky shared directory, link of another user", 01777, 0, kOther, false},
      {"sticky shared directory, link of the user", 01777, 0, 0, true},
      {"sticky shared directory, link of its owner", 01777, kOther, kOther, true},
      {"sticky shared directory of another, link of a third", 01777, kOther, kThird, false},
      {"shared directory without the sticky bit", 0777, 0, kOther, true},
      {"sticky directory others may not write", 01755, 0, kOther, true},
  };
  DosFileSystem fs((dir_ / "shared").string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plant(c.mode, c.directoryOwner, c.linkOwner);
    // A case that was followed left NEW in these files, so each case starts from the old contents
    // again.
    dir_.Write("victim/ADD", "VICTIM\r\n");
    dir_.Write("victim/PRT", "OLD JOB");
    dir_.Write("victim/PDF", "OLD PDF");
    const int expected = c.followed ? 0 : code::kPermissionDenied;

    std::string read;
    EXPECT_EQ(CodeOf([&] { read = fs.OpenInput("QUAMO.ADD")->ReadLine(); }), expected);
    // When the open throws, the assignment is never reached and the string stays empty, so no text
    // of the victim's file can have come through.
    EXPECT_EQ(read, c.followed ? "VICTIM" : "");

    auto write = [&](const char* name, OutputMode mode) {
      auto out = fs.OpenOutput(name, mode);
      out->Write("NEW");
      out->Close();
    };
    EXPECT_EQ(CodeOf([&] { write("QUAMO.ADD", OutputMode::SafeReplace); }), expected);
    EXPECT_EQ(CodeOf([&] { write("QUAMO.PRT", OutputMode::Truncate); }), expected);
    // Even the mode that replaces a file whole has to act on the target of the link, while the
    // link stays in place, as checked at the end of the loop.
    EXPECT_EQ(dir_.Read("victim/ADD"), c.followed ? "NEW" : "VICTIM\r\n");
    EXPECT_EQ(dir_.Read("victim/PRT"), c.followed ? "NEW" : "OLD JOB");
    // A pdf: port's file is written as the print file is; its failure is the
    // printer box.
    EXPECT_EQ(CodeOf([&] { PrintPdfTo(dir_ / "shared" / "envelope.pdf"); }),
              c.followed ? 0 : code::kDeviceFault);
    EXPECT_EQ(dir_.Read("victim/PDF"), c.followed ? "NEW" : "OLD PDF");
    for (const char* name : kLinks)
      EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "shared" / name)) << name << " still a link";
  }
}

TEST_F(PlantedLinks, TheUsersOwnLinkInASharedDirectoryIsFollowed) {
  // Owners and mode are those of the refused first case above. What differs is who follows the
  // link: the child runs as kOther, who owns it.
  Plant(01777, 0, kOther);
  // The child is not root, so it needs the directory as well as the files to be its own in order
  // to put a new file beside the old one.
  for (const char* name : {"victim", "victim/ADD", "victim/PRT"})
    ASSERT_EQ(::chown((dir_ / name).c_str(), kOther, kOther), 0);
  // The child also has to pass through the top directory, which belongs to another user.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  DosFileSystem fs((dir_ / "shared").string());
  int code = InChild(
      [&] {
        auto out = fs.OpenOutput("QUAMO.PRT", OutputMode::Truncate);
        out->Write("MINE");
        out->Close();
        // A failed EXPECT in the child would not reach the parent's results, so a wrong line is
        // reported as an error code instead.
        if (fs.OpenInput("QUAMO.ADD")->ReadLine() != "VICTIM") throw ProgramError(1);
      },
      static_cast<int>(kOther));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(dir_.Read("victim/PRT"), "MINE");
}

// The kernel's protected-regular rule, as root: in a sticky world-writable directory a
// regular file of someone who is neither the writer nor the directory's owner is not
// replaced, so it never ends up holding the user's envelope or addresses.
TEST(PlantedFiles, AreReplacedOnlyAsTheKernelsProtectedRegularRuleWould) {
  if (geteuid() != 0) GTEST_SKIP() << "planting a file of another user needs root";
  // The rule looks at the same two things as the one for links: a sticky directory open to
  // everyone, and an owner who is neither the writer nor the owner of the directory. In the second
  // row the writer is root, the directory is kOther's and the file kThird's, so even root is
  // refused.
  struct Case {
    const char* what;
    mode_t mode;
    uid_t directoryOwner, fileOwner;
    bool replaced;
  } cases[] = {
      {"sticky shared directory, file of another user", 01777, 0, kOther, false},
      {"sticky shared directory of another, file of a third", 01777, kOther, kThird, false},
      {"sticky shared directory, file of its owner", 01777, kOther, kOther, true},
      {"sticky shared directory, file of the user", 01777, kOther, 0, true},
      {"shared directory without the sticky bit", 0777, 0, kOther, true},
      {"sticky directory others may not write", 01755, 0, kOther, true},
  };
  test::TempDir dir;
  DosFileSystem fs(dir.path().string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(::chown(dir.path().c_str(), c.directoryOwner, c.directoryOwner), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), c.mode), 0);
    for (const char* name : {"QUAMO.ADD", "QUAMO.PRT", "envelope.pdf"}) {
      dir.Write(name, "THEIRS");
      ASSERT_EQ(::chown((dir / name).c_str(), c.fileOwner, c.fileOwner), 0);
      // Everyone may write the file itself, so a refusal can come only from its owner and the
      // directory it lies in.
      ASSERT_EQ(::chmod((dir / name).c_str(), 0666), 0);
    }
    auto write = [&](const char* name, OutputMode mode) {
      auto out = fs.OpenOutput(name, mode);
      out->Write("NEW");
      out->Close();
    };
    const int expected = c.replaced ? 0 : code::kPermissionDenied;
    EXPECT_EQ(CodeOf([&] { write("QUAMO.ADD", OutputMode::SafeReplace); }), expected);
    EXPECT_EQ(CodeOf([&] { write("QUAMO.PRT", OutputMode::Truncate); }), expected);
    EXPECT_EQ(CodeOf([&] { PrintPdfTo(dir / "envelope.pdf"); }),
              c.replaced ? 0 : code::kDeviceFault);
    for (const char* name : {"QUAMO.ADD", "QUAMO.PRT", "envelope.pdf"})
      EXPECT_EQ(dir.Read(name), c.replaced ? "NEW" : "THEIRS") << name;
    if (!c.replaced) {
      // The printer reports just a device fault, so the actual cause has to be found in the
      // problem kept for the port. PrintPdfTo ran in this process, which is why it can be read
      // here.
      EXPECT_NE(pdfProblems.byPort["LPT1"].find("envelope.pdf: Permission denied"),
                std::string::npos)
          << pdfProblems.byPort["LPT1"];
    }
  }
  // The last case left the directory at 01755; this takes the sticky bit and the access of others
  // away again.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
}

TEST(PrintFile, AFailedPrintLeavesTheOldPrintFileWhole) {
  test::TempDir dir;
  dir.Write("QUAMO.PRT", "OLD JOB");
  // An unusual mode, so that the check at the end can tell permissions carried over from the old
  // file from those a new file would get by default.
  ASSERT_EQ(::chmod((dir / "QUAMO.PRT").c_str(), 0640), 0);
  DosFileSystem fs(dir.path().string());
  {
    auto out = fs.OpenOutput("QUAMO.PRT", OutputMode::Truncate);
    out->Write("half a ");
    // In spite of its name, Truncate does not empty the old file on opening. The job collects in a
    // new file beside it, which takes its place on Close.
    EXPECT_EQ(dir.Read("QUAMO.PRT"), "OLD JOB") << "while the job is written";
  }  // dropped without Close, as a job that failed
  EXPECT_EQ(dir.Read("QUAMO.PRT"), "OLD JOB");
  int entries = 0;
  // Counting the entries finds a leftover under whatever name the new file had.
  for (auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++entries;
  EXPECT_EQ(entries, 1) << "the unfinished new file is removed";

  auto out = fs.OpenOutput("QUAMO.PRT", OutputMode::Truncate);
  out->Write("NEW JOB");
  out->Close();
  EXPECT_EQ(dir.Read("QUAMO.PRT"), "NEW JOB");
  EXPECT_EQ(std::filesystem::status(dir / "QUAMO.PRT").permissions(), std::filesystem::perms(0640));
}

TEST(PrintFile, InADirectoryTheUserMayNotWriteItIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set up the other user's file";
  test::TempDir dir;
  // Others may enter the directory but not create or rename anything in it, so kOther can write to
  // a file of its own but cannot put a new one in its place.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  dir.Write("QUAMO.PRT", "OLD JOB");
  dir.Write("T.ADD", "OLD\r\n");
  for (const char* name : {"QUAMO.PRT", "T.ADD"})
    ASSERT_EQ(::chown((dir / name).c_str(), kOther, kOther), 0);
  DosFileSystem fs(dir.path().string());
  auto write = [&](const char* name, OutputMode mode) {
    // The write runs as kOther because root passes ordinary permission checks and would never meet
    // this case.
    return InChild(
        [&] {
          auto out = fs.OpenOutput(name, mode);
          out->Write("NEW");
          out->Close();
        },
        static_cast<int>(kOther));
  };
  // With no way to build a new file beside it, the print file is overwritten directly. SafeReplace
  // has no such way out and fails below, leaving the old addresses untouched.
  EXPECT_EQ(write("QUAMO.PRT", OutputMode::Truncate), 0);
  EXPECT_EQ(dir.Read("QUAMO.PRT"), "NEW");
  EXPECT_EQ(write("T.ADD", OutputMode::SafeReplace), code::kPermissionDenied)
      << "the address file is only ever replaced whole";
  EXPECT_EQ(dir.Read("T.ADD"), "OLD\r\n");
}

}  // namespace
}  // namespace quamo::runtime
