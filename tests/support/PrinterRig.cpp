/*
 * Runs real printing programs for tests: ippeveprinter with a D-Bus daemon of its own, cupsd, and
 * socat taking raw socket jobs. Each rig makes a temporary directory, picks a port, writes the
 * scripts or configuration its program needs, starts it as a Child and waits until the port takes
 * connections. Documents that reach the printer or the socket become files in that directory,
 * which the tests read or poll for. On destruction the processes are stopped before the directory
 * is removed.
 */
#include "support/PrinterRig.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quamo::test {

namespace fs = std::filesystem;

namespace {

fs::path MakeDir(const std::string& what) {
  std::string templ = (fs::temp_directory_path() / ("quamo-" + what + "-XXXXXX")).string();
  // mkdtemp writes the final name over the X's, so it needs a writable buffer ending in NUL.
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
  fs::path dir(name.data());
  // cupsd runs its filters and backends as lp, which must reach the spool.
  ::chmod(dir.c_str(), 0755);
  return dir;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const fs::path& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << text;
  ::chmod(path.c_str(), mode);
}

std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& extra) {
  // Keyed by name, so that an extra variable replaces the inherited one instead of standing beside
  // it.
  std::map<std::string, std::string> all;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    size_t eq = entry.find('=');
    if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : extra) all[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : all) out.push_back(k + "=" + v);
  return out;
}

// Starts argv[0], looked up in PATH, with empty input and with output and errors both appended to
// `log`. The caller has to wait for the returned pid; a program that cannot be started throws.
pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const fs::path& log) {
  std::vector<std::string> envStrings = EnvironmentWith(env);
  std::vector<char*> args, envp;
  // These pointers lead into argv and envStrings, which both outlive the spawn call.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Must follow the opening of 1, since the actions run in order and 2 is to share the log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so a stop reaches the helpers it starts as well.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none;
  sigemptyset(&none);
  // The child starts with no signal blocked, whatever the calling thread blocks; an inherited mask
  // could hold back the SIGTERM that Stop() sends.
  posix_spawnattr_setsigmask(&attr, &none);
  pid_t pid = -1;
  int r = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (r != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(r));
  return pid;
}

void Sleep(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Looks every 20 ms whether `holds`, for at most `seconds`.
bool PollFor(const std::function<bool()>& holds, double seconds) {
  for (double waited = 0; waited < seconds; waited += 0.02) {
    if (holds()) return true;
    Sleep(0.02);
  }
  return false;
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const fs::path& log)
    : pid_(Spawn(argv, env, log)) {}

Child::~Child() {
  Stop();
}

Child::Child(Child&& other) noexcept : pid_(other.pid_) {
  // Leaves the source without a process, so its destructor does not stop the one that has just
  // moved.
  other.pid_ = -1;
}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    // The process held so far is ended first, or nothing would be left to stop and reap it.
    Stop();
    pid_ = other.pid_;
    other.pid_ = -1;
  }
  return *this;
}

void Child::Signal(int sig) const {
  // A negative pid addresses the whole group, whose number equals the pid because Spawn() made the
  // child its leader. Without the test, a pid_ of -1 would turn into a signal to process 1.
  if (pid_ > 0) ::kill(-pid_, sig);
}

// Wakes the group with SIGCONT, because a frozen process would not act on SIGTERM, then looks up
// to 200 times, 10 ms apart, whether the child has ended. After those two seconds or so it is
// killed. Either way the child is reaped and pid_ becomes -1, so a second call does nothing.
void Child::Stop() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGCONT);
  ::kill(-pid_, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    int status;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      ::kill(-pid_, SIGKILL);  // what it left behind in its group
      pid_ = -1;
      return;
    }
    Sleep(0.01);
  }
  ::kill(-pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// Waits for the program to end and returns its exit code, or -1 if a signal ended it, so that
// comparing with 0 covers both kinds of failure.
int RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const fs::path& log) {
  pid_t pid = Spawn(argv, env, log);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Binds to port 0, reads which port the kernel chose and closes the socket again. Nothing reserves
// the port after that, so it should be put to use soon.
int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("no free port");
  }
  int port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

// Tries to connect up to 1000 times with 10 ms between tries, ten seconds or a little more. The
// try that succeeds is a real connection, which the server sees and which carries no data.
bool WaitForListener(int port) {
  for (int i = 0; i < 1000; ++i) {
    // A new socket for each try, since one whose connect has failed cannot be relied on for
    // another.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    if (ok) return true;
    Sleep(0.01);
  }
  return false;
}

IppPrinter::IppPrinter() : IppPrinter(Options{}) {}

IppPrinter::IppPrinter(Options options) : options_(std::move(options)), dir_(MakeDir("ipp")) {
  fs::create_directories(dir_ / "spool");
  fs::create_directories(dir_ / "home");
  fs::create_directories(dir_ / "printed");
  // Each printed document is kept with the variables the printer gave its command; a
  // "slow" file makes the command take that many seconds, and a "fail" file then makes
  // it fail, which aborts the job.
  const std::string fail = (dir_ / "fail").string(), slow = (dir_ / "slow").string(),
                    printed = (dir_ / "printed").string();
  // The script looks for the two files each time it runs, so SlowJobs() and FailJobs() take effect
  // without restarting the printer.
  std::string script = "#!/bin/sh\n";
  script += "if [ -e '" + slow + "' ]; then sleep \"$(cat '" + slow + "')\"; fi\n";
  script += "if [ -e '" + fail + "' ]; then echo 'ERROR: the printer gave up' >&2; exit 1; fi\n";
  // Named by the time in nanoseconds, so sorting the names gives the order of printing.
  script += "out='" + printed + "'/$(date +%s%N)\n";
  script += "env > \"$out.env\"\n";
  // The document gets its .doc name only when it is whole, and after its .env file is written, so
  // whoever finds the .doc can read both.
  script += "cp \"$1\" \"$out.tmp\" && mv \"$out.tmp\" \"$out.doc\"\n";
  WriteFile(dir_ / "print-command.sh", script, 0755);
  if (!options_.attributes.empty()) WriteFile(dir_ / "printer.conf", options_.attributes);
  // A private bus, which Start() passes to the printer as the system bus in place of the machine's
  // own.
  bus_ = Child({"dbus-daemon", "--session", "--address=unix:path=" + (dir_ / "bus").string(),
                "--nofork", "--nopidfile"},
               {}, dir_ / "dbus.log");
  // Waits up to about five seconds for the bus's socket file, so that it is there when the printer
  // starts.
  for (int i = 0; i < 500 && !fs::exists(dir_ / "bus"); ++i) Sleep(0.01);
  // Chosen once and not in Start(), so Uri() stays the same when the printer is started again.
  port_ = FreePort();
  Start();
}

IppPrinter::~IppPrinter() {
  // The printer goes before the bus it was given, and both before the directory that holds their
  // files.
  printer_.Stop();
  bus_.Stop();
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

void IppPrinter::Start() {
  // "-r off" turns off DNS-SD advertising, "-k" keeps the spooled files, and "-c" names the script
  // that is run for each job.
  std::vector<std::string> argv = {"ippeveprinter",
                                   "-r",
                                   "off",
                                   "-n",
                                   "localhost",
                                   "-p",
                                   std::to_string(port_),
                                   "-d",
                                   (dir_ / "spool").string(),
                                   "-k",
                                   "-c",
                                   (dir_ / "print-command.sh").string()};
  // An attributes file takes the place of the format list: with one given, options_.formats is not
  // used.
  if (options_.attributes.empty()) {
    argv.insert(argv.end(), {"-f", options_.formats});
  } else {
    argv.insert(argv.end(), {"-a", (dir_ / "printer.conf").string()});
  }
  if (options_.tls) {
    fs::create_directories(dir_ / "keys");
    argv.insert(argv.end(), {"-K", (dir_ / "keys").string()});
  }
  argv.push_back("TestPrinter");
  // The new process is spawned before the assignment stops the old one, so a printer still running
  // has to be killed first, or it would hold the port.
  printer_ = Child(argv,
                   {{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (dir_ / "bus").string()},
                    {"HOME", (dir_ / "home").string()}},
                   dir_ / "ippeveprinter.log");
  running_ = WaitForListener(port_);
  if (!running_) throw std::runtime_error("ippeveprinter does not start: " + dir_.string());
}

void IppPrinter::Kill() {
  // SIGKILL comes first so that the printer has no chance to finish or tidy up, as it would on
  // SIGTERM; Stop() then reaps it.
  printer_.Signal(SIGKILL);
  printer_.Stop();
  running_ = false;
}

void IppPrinter::Freeze() {
  // The stopped process keeps its sockets, so a client may still connect but gets no answer until
  // Thaw().
  printer_.Signal(SIGSTOP);
}
void IppPrinter::Thaw() {
  printer_.Signal(SIGCONT);
}

std::string IppPrinter::Uri() const {
  return (options_.tls ? "ipps://localhost:" : "ipp://localhost:") + std::to_string(port_) +
         "/ipp/print";
}

// Sets the paper levels through the printer's own web page, with letter paper as entry 1 and
// envelopes as entry 3. curl's "-f" turns an HTTP error into a failing exit code, which is thrown
// here.
void IppPrinter::Media(int letterLevel, int envelopeLevel) {
  std::string url =
      "http://localhost:" + std::to_string(port_) +
      "/media?size1=na_letter_8.5x11in&type1=stationery&level1=" + std::to_string(letterLevel) +
      "&size3=na_number-10_4.125x9.5in&type3=envelope&level3=" + std::to_string(envelopeLevel);
  if (RunProgram({"curl", "-sf", "-o", "/dev/null", url}, {}, dir_ / "curl.log") != 0)
    throw std::runtime_error("the printer's media page did not answer");
}

void IppPrinter::EmptyTrays() {
  Media(0, 0);
}
void IppPrinter::FillTrays() {
  Media(250, 25);
}

void IppPrinter::SlowJobs(int seconds) {
  // The file holds the number of seconds the script sleeps, so 3 delays each job by three seconds.
  // Zero or less removes it, and that is no error if it was not there.
  if (seconds > 0)
    WriteFile(dir_ / "slow", std::to_string(seconds));
  else
    fs::remove(dir_ / "slow");
}

// Sends the bytes as a job of their own with ipptool, past any queue, and returns true when
// ipptool exits with 0. The call waits for ipptool, so the next one may overwrite other.job.
bool IppPrinter::SendJob(const std::string& bytes, const std::string& format) {
  WriteFile(dir_ / "other.job", bytes);
  return RunProgram({"ipptool", "-q", "-f", (dir_ / "other.job").string(), "-d",
                     "filetype=" + format, Uri(), "print-job.test"},
                    {}, dir_ / "ipptool.log") == 0;
}

void IppPrinter::FailJobs(bool fail) {
  // The script only asks whether the file exists, so it can be empty.
  if (fail)
    WriteFile(dir_ / "fail", "");
  else
    fs::remove(dir_ / "fail");
}

std::vector<std::string> IppPrinter::Printed() const {
  std::vector<fs::path> docs;
  // Only .doc files count, since a .tmp may still be growing. The directory is listed in no fixed
  // order, hence the sort by name, which is by time.
  for (const auto& e : fs::directory_iterator(dir_ / "printed"))
    if (e.path().extension() == ".doc") docs.push_back(e.path());
  std::sort(docs.begin(), docs.end());
  std::vector<std::string> out;
  for (const fs::path& p : docs) out.push_back(ReadAll(p));
  return out;
}

std::vector<std::map<std::string, std::string>> IppPrinter::PrintedEnvironments() const {
  // Chosen and sorted as in Printed(), so the same index in both results means the same job.
  std::vector<fs::path> docs;
  for (const auto& e : fs::directory_iterator(dir_ / "printed"))
    if (e.path().extension() == ".doc") docs.push_back(e.path());
  std::sort(docs.begin(), docs.end());
  std::vector<std::map<std::string, std::string>> out;
  // A copy, because replace_extension changes the path in place.
  for (fs::path p : docs) {
    std::map<std::string, std::string> vars;
    std::istringstream in(ReadAll(p.replace_extension(".env")));
    std::string line;
    while (std::getline(in, line)) {
      // Split at the first "=", so "A=b=c" gives A the value "b=c"; a line without one is passed
      // over.
      size_t eq = line.find('=');
      if (eq != std::string::npos) vars[line.substr(0, eq)] = line.substr(eq + 1);
    }
    out.push_back(vars);
  }
  return out;
}

// Counts all documents since the printer was made, not since this call: after two jobs, waiting
// for a third takes a count of 3.
bool IppPrinter::WaitForPrinted(size_t count, double seconds) const {
  return PollFor([&] { return Printed().size() >= count; }, seconds);
}

CupsServer::CupsServer() : dir_(MakeDir("cups")) {
  for (const char* d : {"etc", "spool", "spool/tmp", "cache", "run", "log", "etc/ppd"})
    fs::create_directories(dir_ / d);
  port_ = FreePort();
  const std::string c = dir_.string();
  // Points the directories and logs cupsd uses into the temporary directory, so the machine's own
  // CUPS setup is left alone.
  WriteFile(dir_ / "etc/cups-files.conf",
            "ServerRoot " + c + "/etc\nRequestRoot " + c + "/spool\nTempDir " + c +
                "/spool/tmp\nCacheDir " + c + "/cache\nStateDir " + c + "/run\nAccessLog " + c +
                "/log/access_log\nErrorLog " + c + "/log/error_log\nPageLog " + c +
                "/log/page_log\nSystemGroup root\nUser lp\nGroup lp\n");
  // The policy asks for no password, so that AddQueue() can run lpadmin unattended. The server
  // listens only on loopback and on a socket in its own directory.
  WriteFile(dir_ / "etc/cupsd.conf",
            "Listen 127.0.0.1:" + std::to_string(port_) + "\nListen " + c +
                "/run/cups.sock\nBrowsing Off\nWebInterface No\nLogLevel warn\n"
                "<Location />\n  Order allow,deny\n  Allow localhost\n</Location>\n"
                "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
  // "-f" keeps cupsd in the foreground; a daemon that detached itself would leave the process
  // group that Stop() signals.
  cupsd_ = Child({"cupsd", "-f", "-c", c + "/etc/cupsd.conf", "-s", c + "/etc/cups-files.conf"}, {},
                 dir_ / "cupsd.log");
  if (!WaitForListener(port_)) throw std::runtime_error("cupsd does not start: " + c);
  // The old value is copied before setenv replaces it, and the flag tells an unset variable from
  // an empty one, so the destructor can restore either.
  if (const char* old = std::getenv("CUPS_SERVER")) {
    hadServer_ = true;
    oldServer_ = old;
  }
  ::setenv("CUPS_SERVER", Server().c_str(), 1);
  // libcups keeps the server it found first.
  cupsSetServer(Server().c_str());
}

CupsServer::~CupsServer() {
  if (hadServer_)
    ::setenv("CUPS_SERVER", oldServer_.c_str(), 1);
  else
    ::unsetenv("CUPS_SERVER");
  cupsd_.Stop();
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

std::string CupsServer::Server() const {
  return "localhost:" + std::to_string(port_);
}

// Handed to each lpadmin run, so the command reaches this server even if CUPS_SERVER has been
// changed in the test's process since.
std::map<std::string, std::string> CupsServer::Env() const {
  return {{"CUPS_SERVER", Server()}};
}

// With "-m everywhere" lpadmin asks the printer itself what it can do, so the printer at
// printerUri must already be running. The "-E" after "-p" enables the queue and lets it accept
// jobs. The default is set by a second command, and only once the queue exists.
bool CupsServer::AddQueue(const std::string& name, const std::string& printerUri, bool isDefault) {
  if (RunProgram({"lpadmin", "-p", name, "-E", "-v", printerUri, "-m", "everywhere"}, Env(),
                 dir_ / "lpadmin.log") != 0)
    return false;
  return !isDefault || RunProgram({"lpadmin", "-d", name}, Env(), dir_ / "lpadmin.log") == 0;
}

SocketListener::SocketListener(int port) : dir_(MakeDir("socket")) {
  // A port above 0 is used as given, so a test can listen where a queue already points; otherwise
  // a free one is picked.
  port_ = port > 0 ? port : FreePort();
  fs::create_directories(dir_ / "jobs");
  // Each connection's bytes go to a file of their own, renamed once it is complete.
  WriteFile(dir_ / "take.sh",
            "#!/bin/sh\nf='" + (dir_ / "jobs").string() +
                "'/$(date +%s%N).$$\ncat > \"$f.part\" && mv \"$f.part\" \"$f.job\"\n",
            0755);
  // "fork" gives each connection a take.sh of its own, so jobs may overlap, and the process number
  // in the file name keeps two apart that start at the same instant. "-u" makes the transfer one
  // way: the sender gets nothing back.
  socat_ = Child(
      {"socat", "-u", "TCP-LISTEN:" + std::to_string(port_) + ",bind=127.0.0.1,reuseaddr,fork",
       "EXEC:" + (dir_ / "take.sh").string()},
      {}, dir_ / "socat.log");
  // The probe's own connection leaves an empty file, which Received() passes over.
  if (!WaitForListener(port_)) throw std::runtime_error("socat does not start");
}

SocketListener::~SocketListener() {
  socat_.Stop();
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

std::string SocketListener::Uri() const {
  return "socket://localhost:" + std::to_string(port_);
}

// Returns the finished jobs, oldest first, since the names begin with the time in nanoseconds. A
// .part file still being written is left out.
std::vector<std::string> SocketListener::Received() const {
  std::vector<fs::path> jobs;
  for (const auto& e : fs::directory_iterator(dir_ / "jobs"))
    if (e.path().extension() == ".job" && fs::file_size(e.path()) > 0) jobs.push_back(e.path());
  std::sort(jobs.begin(), jobs.end());
  std::vector<std::string> out;
  for (const fs::path& p : jobs) out.push_back(ReadAll(p));
  return out;
}

// The count is the total since the listener started, and more jobs than asked for also satisfy it;
// false means the time ran out.
bool SocketListener::WaitForReceived(size_t count, double seconds) const {
  return PollFor([&] { return Received().size() >= count; }, seconds);
}

}  // namespace quamo::test
