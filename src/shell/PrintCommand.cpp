#include "shell/PrintCommand.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "print/Envelopes.h"
#include "print/PrintJob.h"
#include "print/barcode/Countries.h"
#include "print/barcode/ZipCode.h"
#include "print/pdf/EnvelopePdf.h"
#include "printers/OpenPort.h"
#include "printers/PrinterServices.h"
#include "runtime/Cp437.h"
#include "runtime/DosFileSystem.h"
#include "runtime/Errors.h"
#include "runtime/Step.h"
#include "runtime/TextFile.h"
#include "shell/MainLoop.h"
#include "shell/PrinterWiring.h"

namespace quamo::shell {

namespace {

namespace status = runtime::exit_status;

// The width of an address line in the editor's field.
constexpr size_t kFieldWidth = 40;

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// A whole number from `low` to `high` written in digits, or nothing.
std::optional<int> WholeNumber(std::string_view text, int low, int high) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

bool IsPort(std::string_view to) {
  const std::string lower = Lower(to);
  return lower == "lpt1" || lower == "lpt2";
}

bool IsPrintFile(std::string_view to) {
  return Lower(to) == "quamo.prt";
}

// For a pdf:~/ destination.
std::string Home() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

// The options that take a value, by the name of their setting.
constexpr std::string_view kValueOptions[] = {"typeface", "sizes",   "envelope", "copies", "to",
                                              "barcode",  "address", "adr",      "wait"};

}  // namespace

std::string ApplySetting(PrintCommand& command, std::string_view key, const std::string& value) {
  print::PrintSettings& s = command.settings;
  const std::string lower = Lower(value);
  if (key == "typeface") {
    if (lower == "univers") {
      s.typeface = "UNIVERSE";
    } else if (lower == "times") {
      s.typeface = "CG TIMES";
    } else {
      return "the typeface is univers or times";
    }
  } else if (key == "sizes") {
    // The ranges the point-size dialog names.
    const size_t comma = value.find(',');
    std::optional<int> ret, mailing;
    if (comma != std::string::npos) {
      ret = WholeNumber(value.substr(0, comma), 6, 22);
      mailing = WholeNumber(value.substr(comma + 1), 8, 34);
    }
    if (!ret || !mailing) return "the sizes are RETURN,MAILING: 6 to 22 and 8 to 34 points";
    s.returnPointSize = std::to_string(*ret);
    s.mailingPointSize = std::to_string(*mailing);
  } else if (key == "envelope") {
    std::optional<int> type = WholeNumber(value, 1, 6);
    for (const print::Envelope& e : print::Envelopes())
      if (lower == Lower(e.menuName) || lower == Lower(e.name)) type = e.type;
    if (!type) {
      std::string names;
      for (const print::Envelope& e : print::Envelopes())
        names += std::string(names.empty() ? "" : ", ") + e.menuName;
      return "the envelope is 1 to 6 or one of " + names;
    }
    s.envelopeType = static_cast<int16_t>(*type);
  } else if (key == "copies") {
    if (!WholeNumber(value, 1, 999)) return "the copies are 1 to 999";
    s.copies = std::to_string(*WholeNumber(value, 1, 999));
  } else if (key == "output" || key == "to") {
    if (!IsPort(value) && !IsPrintFile(value)) {
      std::string reason;
      if (!printers::ParseDestination(value, Home(), reason)) return reason;
    }
    command.to = value;
  } else if (key == "barcode") {
    if (lower != "on" && lower != "off") return "the bar code is on or off";
    command.barcode = lower == "on";
  } else if (key == "adr") {
    if (lower != "home" && lower != "work") return "--adr is home or work";
    command.read.address =
        lower == "work" ? lists::AddressChoice::Work : lists::AddressChoice::Home;
  } else {
    return "no such setting";
  }
  return "";
}

std::vector<printers::SettingError> ApplyStartValues(const printers::PrinterSetup& setup,
                                                     PrintCommand& command) {
  std::vector<printers::SettingError> errors;
  for (const printers::StartValue& v : setup.startValues) {
    std::string reason = ApplySetting(command, v.key, v.value);
    if (!reason.empty())
      errors.push_back({v.where, v.key + " = \"" + printers::Printable(v.value) + "\": " + reason});
  }
  return errors;
}

std::optional<PrintCommand> ParsePrintCommand(const std::vector<std::string>& args,
                                              PrintCommand start, std::string& reason) {
  PrintCommand command = std::move(start);
  bool print = false, options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options || arg == "-" || !arg.starts_with("--")) {
      command.lists.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options = false;
      continue;
    }
    std::string name = arg.substr(2), value;
    const size_t equals = name.find('=');
    const bool inline_ = equals != std::string::npos;
    if (inline_) {
      value = name.substr(equals + 1);
      name.erase(equals);
    }
    const bool takesValue = std::find(std::begin(kValueOptions), std::end(kValueOptions), name) !=
                            std::end(kValueOptions);
    if (takesValue && !inline_) {
      if (i + 1 >= args.size()) {
        reason = "--" + name + " needs a value";
        return std::nullopt;
      }
      value = args[++i];
    }
    if (!takesValue && inline_) {
      reason = "--" + name + " takes no value";
      return std::nullopt;
    }
    if (name == "print") {
      print = true;
    } else if (name == "check") {
      command.check = true;
    } else if (name == "no-return") {
      command.noReturn = true;
    } else if (name == "no-wait") {
      command.noWait = true;
    } else if (name == "wait") {
      std::optional<int> seconds = WholeNumber(value, 0, 86400);
      if (!seconds) {
        reason = "--wait is a number of seconds, 0 to 86400";
        return std::nullopt;
      }
      command.waitSeconds = *seconds;
    } else if (name == "address") {
      if (value.empty()) {
        reason = "--address needs a file name";
        return std::nullopt;
      }
      command.settings.addressFileName = ChooseAddressFile(value).addressFileName;
    } else if (takesValue) {
      std::string why = ApplySetting(command, name, value);
      if (!why.empty()) {
        reason = "--" + name + " " + printers::Printable(value) + ": " + why;
        return std::nullopt;
      }
    } else {
      reason = "unknown option " + printers::Printable(arg);
      return std::nullopt;
    }
  }
  if (!print && !command.check) {
    reason = "--print or --check is needed";
    return std::nullopt;
  }
  return command;
}

namespace {

// Ends the run with a status and its one line on standard error.
struct RunEnd {
  int status;
  std::string line;
};

// What --check says of a record, and whether it can be printed.
struct Verdict {
  std::vector<std::string> errors;    // the record cannot be printed
  std::vector<std::string> warnings;  // it prints, but not as one would want
  std::string barcode;
};

// The eight lines of the address file the job would read for this record.
std::array<std::string, 8> EightLines(const print::BlockLines& returnLines,
                                      const std::vector<std::string>& mailing) {
  std::array<std::string, 8> lines;
  for (size_t i = 0; i < 4; ++i) lines[i] = returnLines[i];
  for (size_t i = 0; i < 4 && i < mailing.size(); ++i) lines[4 + i] = mailing[i];
  return lines;
}

// The bar code of a record's envelope: the ZIP code of its lines, none for mail abroad
// (its country read from the list's own letters). A country the list gives in a field of
// its own is a country even where the names of iso-codes lack it ("England", "KSA"); only
// a place ZIP codes serve (Puerto Rico, Guam) keeps the ZIP search.
std::string BarcodeOf(const lists::MailingRecord& record, const print::BlockLines& returnLines) {
  if (record.abroad && !record.utf8.empty() &&
      print::barcode::CountryOfLine(record.utf8.back()) !=
          print::barcode::MailCountry::UnitedStates)
    return print::barcode::kNoZipFound;
  std::array<std::string, 8> text;
  for (size_t i = 0; i < 4; ++i) text[i] = runtime::cp437::ToUtf8(returnLines[i]);
  for (size_t i = 0; i < 4 && i < record.utf8.size(); ++i) text[4 + i] = record.utf8[i];
  return print::barcode::ZipBarcode(EightLines(returnLines, record.lines), text);
}

Verdict Judge(const lists::MailingRecord& record, const print::BlockLines& returnLines,
              bool barcode) {
  Verdict v;
  const size_t filled = static_cast<size_t>(std::count_if(
      record.lines.begin(), record.lines.end(), [](const std::string& l) { return !l.empty(); }));
  if (filled == 0 || !record.hasAddress) v.errors.push_back("no address");
  if (record.lines.size() > lists::kMailingLines)
    v.errors.push_back(std::to_string(record.lines.size()) + " lines, more than four");
  for (size_t i = 0; i < record.lines.size(); ++i)
    if (record.lines[i].size() > kFieldWidth)
      v.errors.push_back("line " + std::to_string(i + 1) + " is longer than " +
                         std::to_string(kFieldWidth) + " characters");
  v.barcode = barcode ? BarcodeOf(record, returnLines) : print::barcode::kBarcodeOff;
  const bool abroad = record.abroad || print::barcode::AddressedAbroad(record.utf8);
  if (barcode && !abroad && v.barcode == print::barcode::kNoZipFound)
    v.warnings.push_back("no ZIP code: printed without a bar code");
  return v;
}

// A file of the run's own: a copy of a list as the first reading found it, for the
// second reading, which prints. Gone with its descriptor.
int SpoolFile() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp && *tmp ? tmp : "/tmp";
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = dir + "/quamo-list-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

// Counts what reaches the output, so the PDF can tell one envelope's job from the next.
class MeasuredOutput : public runtime::OutputChannel {
 public:
  explicit MeasuredOutput(std::unique_ptr<runtime::OutputChannel> out) : out_(std::move(out)) {}
  void Write(std::string_view bytes) override {
    out_->Write(bytes);
    written_ += bytes.size();
  }
  void Close() override { out_->Close(); }
  void Cancel() override { out_->Cancel(); }
  size_t Written() const { return written_; }
  // After each envelope's job: a PDF written as it goes takes that envelope's pages.
  std::function<void(const std::vector<runtime::TextLine>& lines)> endEnvelope;

 private:
  std::unique_ptr<runtime::OutputChannel> out_;
  size_t written_ = 0;
};

// A file written in large pieces: a list's thousands of small pieces would otherwise be as
// many writes.
class BufferedOutput : public runtime::OutputChannel {
 public:
  explicit BufferedOutput(std::unique_ptr<runtime::OutputChannel> out) : out_(std::move(out)) {}
  void Write(std::string_view bytes) override {
    buffer_.append(bytes);
    if (buffer_.size() >= kPiece) Flush();
  }
  void Close() override {
    Flush();
    out_->Close();
  }

 private:
  static constexpr size_t kPiece = 256 * 1024;
  void Flush() {
    if (buffer_.empty()) return;
    out_->Write(buffer_);
    buffer_.clear();
  }
  std::unique_ptr<runtime::OutputChannel> out_;
  std::string buffer_;
};

// A pdf: file written an envelope at a time, each envelope's job drawn once it is
// complete, one page per copy: the list's PCL is never held whole.
class StreamingPdfOutput : public runtime::OutputChannel {
 public:
  // `pages`: the copies of each envelope, as its job asks for them.
  StreamingPdfOutput(const std::string& path, const print::Envelope& envelope, int pages)
      : pages_(pages),
        file_(std::make_unique<BufferedOutput>(
            path == "-" ? runtime::OpenStandardOutput()
                        : runtime::OpenOutputPath(path, runtime::OutputMode::Truncate))),
        writer_(envelope, [this](std::string_view bytes) { file_->Write(bytes); }) {}
  void Write(std::string_view bytes) override { job_.append(bytes); }
  // `lines`: the lines the envelope was written from, so the PDF draws their own letters.
  void EndEnvelope(const std::vector<runtime::TextLine>& lines = {}) {
    writer_.Add(job_, pages_, lines);
    job_.clear();
  }
  void Close() override {
    if (!job_.empty()) EndEnvelope();
    writer_.Finish();
    file_->Close();
  }

 private:
  int pages_;
  std::unique_ptr<runtime::OutputChannel> file_;
  print::pdf::EnvelopePdfWriter writer_;
  std::string job_;
};

class PrintRun {
 public:
  PrintRun(const PrintCommand& command, const printers::PrinterSetup& setup, const PrintRunIo& io)
      : command_(command), setup_(setup), io_(io) {
    services_ = PdfServices(command.settings.envelopeType);
    services_.renderPdf = [this](std::string_view job, int pages) { return Pdf(job, pages); };
    services_.wait = io.wait;
    if (io.now)
      services_.now = [this] { return static_cast<long long>(std::llround(io_.now() * 1000)); };
    services_.problems = &problems_;
  }

  ~PrintRun() {
    for (const Spool& s : spools_)
      if (s.fd >= 0) ::close(s.fd);
  }

  int Run() {
    runtime::PortOpener openPort = io_.openPort;
    if (!openPort)
      openPort = [this](const std::string& port) {
        return printers::OpenPort(setup_.Of(port), services_);
      };
    files_ = std::make_unique<runtime::DosFileSystem>(io_.directory, openPort);
    runtime::InstallErrorHandler([this](const runtime::ProgramError& e) { return OnError(e); });
    struct Uninstall {
      ~Uninstall() { runtime::InstallErrorHandler({}); }
    } uninstall;
    try {
      ReadReturnAddress();
      const int checked = command_.lists.empty() ? CheckAddressFile() : CheckLists();
      if (command_.check) {
        // The report is the result of --check: one that did not reach its reader failed.
        errno = 0;
        if (std::fflush(io_.out) != 0 || std::ferror(io_.out))
          throw RunEnd{status::kIoError, std::string("standard output: ") +
                                             (errno ? std::strerror(errno) : "cannot be written")};
      }
      if (command_.check || checked != status::kNormal) return checked;
      Print();
      return status::kNormal;
    } catch (const RunEnd& end) {
      if (out_) out_->Cancel();
      // Why a PDF could not be made says more than the port's fault. The run opens one
      // port, which the line names as the command did (--to ipp://..., not its LPT1).
      const std::string line = problems_.byPort.empty()
                                   ? end.line
                                   : destination_ + ": " + problems_.byPort.begin()->second;
      std::fprintf(io_.err, "quamo: %s\n", printers::Printable(line).c_str());
      return end.status;
    }
  }

 private:
  struct Spool {
    std::string name;
    lists::ListFormat format;
    int fd = -1;
  };

  // Printer errors wait where a person can put them right; every other failure ends
  // the step as a fatal error, which the run turns into its status.
  runtime::Recovery OnError(const runtime::ProgramError& e) {
    const int code = e.code();
    if (code != runtime::code::kOutOfPaper && code != runtime::code::kDeviceTimeout &&
        code != runtime::code::kDeviceFault)
      return runtime::Recovery::Fatal;
    // A printer that reports a problem it has (out of paper, stopped, a jam, a door open)
    // is waited for while a person puts it right; one that cannot be reached is not.
    const std::string& detail = e.detail();
    const bool holds =
        code == runtime::code::kOutOfPaper ||
        (code == runtime::code::kDeviceFault && (detail.starts_with("the printer reports") ||
                                                 detail.starts_with("the printer is stopped")));
    if (!holds) {
      const std::string what =
          code == runtime::code::kDeviceTimeout ? "does not answer" : "cannot be reached";
      throw RunEnd{status::kUnavailable, destination_ + ": the printer " + what + " (" +
                                             runtime::StandardMessage(code) + ")"};
    }
    const std::string what = code == runtime::code::kOutOfPaper ? "out of paper" : detail;
    if (command_.noWait)
      throw RunEnd{status::kTempFailure, destination_ + ": " + what + " (--no-wait)"};
    const double now = io_.now ? io_.now() : 0;
    if (what != lastProblem_) {
      if (lastProblem_.empty()) problemSince_ = now;
      lastProblem_ = what;
      std::fprintf(io_.err, "%s: %s: waiting\n", destination_.c_str(), what.c_str());
    }
    if (now - problemSince_ >= command_.waitSeconds)
      throw RunEnd{status::kTempFailure, destination_ + ": still " + what + " after " +
                                             std::to_string(command_.waitSeconds) + " s"};
    if (io_.wait) io_.wait(1000);
    return runtime::Recovery::Retry;
  }

  // The file status of a failed file operation: reading, or making the output.
  static int FileStatus(int code, bool output) {
    switch (code) {
      case runtime::code::kDeviceIoError:
      case runtime::code::kDiskFull:
        return status::kIoError;
      default:
        return output ? status::kCantCreate : status::kNoInput;
    }
  }

  void ReadReturnAddress() {
    if (command_.noReturn) return;
    const std::string& name = command_.settings.addressFileName;
    try {
      runtime::TextFile file = runtime::ReadTextFile(
          *files_, name, {"PRINT", "address open", "address read", "address close"});
      for (size_t i = 0; i < 4 && i < file.lines.size(); ++i) {
        returnLines_[i] = file.lines[i].text;
        returnFileLines_.push_back(file.lines[i]);
      }
    } catch (const runtime::FatalError& e) {
      std::string line = printers::Printable(name) + ": " + runtime::StandardMessage(e.code);
      // A list's run reads the file only for the return address: say how to do without.
      if (e.code == runtime::code::kFileNotFound && !command_.lists.empty())
        line += " (the return address: --address FILE for another, --no-return for none)";
      throw RunEnd{FileStatus(e.code, false), line};
    }
  }

  void Report(const std::string& where, const lists::MailingRecord& record, const Verdict& v) {
    std::string line = where + ": record " + std::to_string(record.number) + ":";
    for (size_t i = 0; i < record.lines.size(); ++i)
      line += std::string(i ? " /" : "") + " \"" + runtime::cp437::ToUtf8(record.lines[i]) + "\"";
    if (v.barcode == print::barcode::kBarcodeOff) {
      line += "; bar code off";
    } else if (v.barcode == print::barcode::kNoZipFound) {
      line += "; no ZIP code";
    } else {
      line += "; ZIP " + v.barcode.substr(0, v.barcode.size() - 1) + "; bar code " + v.barcode;
    }
    for (const std::string& e : v.errors) line += "; error: " + e;
    for (const std::string& w : v.warnings) line += "; warning: " + w;
    std::fprintf(io_.out, "%s\n", printers::Printable(line).c_str());
  }

  // Judges a record: in --check it is reported, otherwise an error ends the run.
  bool Judged(const std::string& where, const lists::MailingRecord& record) {
    const Verdict v = Judge(record, returnLines_, command_.barcode);
    if (command_.check) Report(where, record, v);
    if (v.errors.empty()) return true;
    if (!command_.check)
      throw RunEnd{status::kDataError, printers::Printable(where) + ": record " +
                                           std::to_string(record.number) + ": " + v.errors[0] +
                                           " (nothing printed)"};
    return false;
  }

  int CheckAddressFile() {
    const std::string& name = command_.settings.addressFileName;
    lists::MailingRecord record;
    try {
      runtime::TextFile file = runtime::ReadTextFile(
          *files_, name, {"PRINT", "address open", "address read", "address close"});
      record.number = 1;
      record.line = 5;
      for (size_t i = 4; i < 8; ++i) {
        const std::string text = i < file.lines.size() ? file.lines[i].text : "";
        record.lines.push_back(text);
        record.utf8.push_back(runtime::cp437::ToUtf8(text));
      }
      const auto filled = std::count_if(record.lines.begin(), record.lines.end(),
                                        [](const std::string& l) { return !l.empty(); });
      record.hasAddress = filled >= 2;
    } catch (const runtime::FatalError& e) {
      throw RunEnd{FileStatus(e.code, false),
                   printers::Printable(name) + ": " + runtime::StandardMessage(e.code)};
    }
    ++records_;
    // Printed as the menu prints it, whatever it holds; --check says what it thinks.
    if (!command_.check) return status::kNormal;
    return Judged(name + ":5", record) ? status::kNormal : status::kDataError;
  }

  int CheckLists() {
    int result = status::kNormal;
    for (const std::string& name : command_.lists) {
      const bool standardInput = name == "-";
      const std::string shown = standardInput ? "(standard input)" : name;
      int fd = standardInput ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0)
        throw RunEnd{status::kNoInput, printers::Printable(name) + ": " + std::strerror(errno)};
      struct stat st {};
      if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw RunEnd{status::kNoInput, printers::Printable(name) + ": is a directory"};
      }
      Spool spool{shown, lists::ListFormat::Text, command_.check ? -1 : SpoolFile()};
      if (!command_.check && spool.fd < 0) {
        if (!standardInput) ::close(fd);
        throw RunEnd{status::kIoError,
                     std::string("no room for a copy of the list: ") + std::strerror(errno)};
      }
      spools_.push_back(spool);
      struct Closer {
        int fd;
        bool own;
        ~Closer() {
          if (own) ::close(fd);
        }
      } closer{fd, !standardInput};
      try {
        lists::ByteInput in(fd, spool.fd);
        spools_.back().format = lists::FormatOf(standardInput ? "" : name, in);
        auto reader = lists::ReadList(spools_.back().format, in, command_.read);
        lists::MailingRecord record;
        while (reader->Next(record)) {
          ++records_;
          if (!Judged(shown + ":" + std::to_string(record.line), record))
            result = status::kDataError;
        }
      } catch (const lists::RecordError& e) {
        const std::string line = printers::Printable(shown) + ":" + std::to_string(e.line) +
                                 ": record " + std::to_string(e.record) + ": " + e.reason;
        if (!command_.check) throw RunEnd{status::kDataError, line + " (nothing printed)"};
        std::fprintf(io_.out, "%s: error: the list cannot be read on\n", line.c_str());
        result = status::kDataError;
      } catch (const lists::ListError& e) {
        throw RunEnd{e.ioError ? status::kIoError : status::kNoInput,
                     printers::Printable(shown) + (e.line ? ":" + std::to_string(e.line) : "") +
                         ": " + e.reason};
      }
    }
    // A list without a record is a wrong file or an empty query: no empty job, no PDF
    // without a page, and the print file left as it was.
    if (records_ == 0)
      throw RunEnd{status::kDataError,
                   (command_.lists.size() == 1
                        ? printers::Printable(spools_.front().name) + ": no address in the list"
                        : std::string("no address in the lists")) +
                       (command_.check ? "" : " (nothing printed)")};
    return result;
  }

  std::string Pdf(std::string_view job, int pages) {
    // The job is the envelopes back to back; their ends say where each one stops.
    std::vector<std::string_view> jobs;
    size_t from = 0;
    for (size_t end : ends_) {
      if (end > job.size() || end < from) {
        jobs.assign(1, job);
        from = job.size();
        break;
      }
      jobs.push_back(job.substr(from, end - from));
      from = end;
    }
    if (jobs.empty() || from != job.size()) jobs.assign(1, job);
    const std::span<const std::vector<runtime::TextLine>> lines =
        jobs.size() == envelopeLines_.size() ? std::span(envelopeLines_)
                                             : std::span<const std::vector<runtime::TextLine>>();
    return print::pdf::EnvelopesPdf(jobs, pages, print::EnvelopeOf(command_.settings.envelopeType),
                                    lines);
  }

  void Open() {
    const std::string& to = command_.to;
    destination_ = printers::Printable(to);
    try {
      runtime::Step("PRINT", "open", [&] {
        if (IsPrintFile(to) || IsPort(to)) {
          std::string name = IsPrintFile(to) ? "QUAMO.PRT" : Lower(to) == "lpt1" ? "LPT1" : "LPT2";
          destination_ = name;
          // The port's printer has its shift; the print file none.
          if (IsPort(to)) shift_ = ShiftOf(setup_.Of(name));
          if (IsPort(to) && setup_.Of(name).destination.kind == printers::DestinationKind::PdfFile)
            return OpenPdf(setup_.Of(name).destination.path);
          std::unique_ptr<runtime::OutputChannel> out =
              files_->OpenOutput(name, runtime::OutputMode::Truncate);
          // The print file in large pieces; a printer port piece by piece, as the menu's job.
          if (IsPrintFile(to)) out = std::make_unique<BufferedOutput>(std::move(out));
          out_ = std::make_unique<MeasuredOutput>(std::move(out));
          return;
        }
        std::string reason;
        printers::PortSetup port;
        port.port = "LPT1";
        std::optional<printers::Destination> d = printers::ParseDestination(to, Home(), reason);
        if (!d) throw RunEnd{status::kConfig, destination_ + ": " + reason};
        if (d->kind == printers::DestinationKind::PdfFile) return OpenPdf(d->path);
        port.destination = *d;
        port.origin = "--to";
        out_ = std::make_unique<MeasuredOutput>(printers::OpenPort(port, services_));
      });
    } catch (const runtime::FatalError& e) {
      throw RunEnd{FileStatus(e.code, true),
                   destination_ + ": " + runtime::StandardMessage(e.code)};
    }
  }

  void OpenPdf(const std::string& path) {
    // The copies are a checked whole number, so the job asks for exactly these.
    auto pdf = std::make_unique<StreamingPdfOutput>(
        path, print::EnvelopeOf(command_.settings.envelopeType),
        std::max(1, std::atoi(command_.settings.copies.c_str())));
    StreamingPdfOutput* writer = pdf.get();
    out_ = std::make_unique<MeasuredOutput>(std::move(pdf));
    out_->endEnvelope = [writer](const std::vector<runtime::TextLine>& lines) {
      writer->EndEnvelope(lines);
    };
  }

  void EndEnvelope(std::vector<runtime::TextLine> lines) {
    ends_.push_back(out_->Written());
    if (out_->endEnvelope)
      out_->endEnvelope(lines);
    else
      envelopeLines_.push_back(std::move(lines));
  }

  // The lines an envelope of `record` is written from: the return address as its file
  // holds it, then the record's lines with the list's own letters where code page 437
  // lacks one.
  std::vector<runtime::TextLine> LinesOf(const lists::MailingRecord& record) const {
    std::vector<runtime::TextLine> lines = returnFileLines_;
    lines.resize(4);
    for (size_t i = 0; i < record.lines.size(); ++i) {
      runtime::TextLine line{record.lines[i], runtime::LineEnd::CrLf, {}};
      if (i < record.utf8.size() && runtime::cp437::ToUtf8(record.lines[i]) != record.utf8[i])
        line.original = record.utf8[i];
      lines.push_back(std::move(line));
    }
    return lines;
  }

  void Progress(size_t done, bool last) {
    if (!io_.progress || !io_.now || records_ < 2) return;
    const double now = io_.now();
    if (!last && now - lastProgress_ < 0.25) return;
    lastProgress_ = now;
    const double elapsed = std::max(now - started_, 1e-6);
    const double rate = static_cast<double>(done) / elapsed;
    const double left = rate > 0 ? static_cast<double>(records_ - done) / rate : 0;
    std::fprintf(io_.err, "\rquamo: %zu/%zu envelopes, %.0f/s, %.0f s left  %s", done, records_,
                 rate, std::ceil(left), last ? "\n" : "");
    std::fflush(io_.err);
  }

  void Print() {
    Open();
    print::PrintSettings settings = command_.settings;
    settings.shift = shift_;
    started_ = io_.now ? io_.now() : 0;
    size_t done = 0;
    try {
      if (command_.lists.empty()) {
        // The menu's print exactly: the job reads the address file itself.
        runtime::TextFile file =
            runtime::ReadTextFile(*files_, settings.addressFileName,
                                  {"PRINT", "address open", "address read", "address close"});
        std::array<std::string, 8> lines;
        for (size_t i = 0; i < 8 && i < file.lines.size(); ++i) lines[i] = file.lines[i].text;
        settings.barcode =
            command_.barcode ? print::barcode::ZipBarcode(lines) : print::barcode::kBarcodeOff;
        if (command_.noReturn) {
          print::BlockLines mailing{lines[4], lines[5], lines[6], lines[7]};
          print::WriteEnvelopeJob(settings, {}, mailing, *out_);
        } else {
          print::WriteEnvelopeJob(*files_, settings, *out_);
        }
        EndEnvelope(file.lines);
      } else {
        for (Spool& spool : spools_) {
          if (::lseek(spool.fd, 0, SEEK_SET) != 0)
            throw RunEnd{status::kIoError,
                         "the copy of " + spool.name + ": " + std::strerror(errno)};
          lists::ByteInput in(spool.fd);
          auto reader = lists::ReadList(spool.format, in, command_.read);
          lists::MailingRecord record;
          while (reader->Next(record)) {
            print::BlockLines mailing;
            for (size_t i = 0; i < 4 && i < record.lines.size(); ++i) mailing[i] = record.lines[i];
            settings.barcode =
                command_.barcode ? BarcodeOf(record, returnLines_) : print::barcode::kBarcodeOff;
            print::WriteEnvelopeJob(settings, returnLines_, mailing, *out_);
            EndEnvelope(LinesOf(record));
            Progress(++done, false);
          }
        }
      }
      Progress(done, true);
      runtime::Step("PRINT", "close", [&] { out_->Close(); });
    } catch (const runtime::FatalError& e) {
      throw RunEnd{status::kIoError, destination_ + ": " + runtime::StandardMessage(e.code)};
    } catch (const runtime::ProgramError& e) {
      // Only the PDF written as it goes fails outside a step: its file.
      throw RunEnd{status::kIoError, destination_ + ": " + runtime::StandardMessage(e.code())};
    } catch (const std::runtime_error& e) {
      throw RunEnd{status::kUnavailable, destination_ + ": " + e.what()};
    } catch (const lists::ListError& e) {
      throw RunEnd{status::kIoError, "the copy of a list: " + e.reason};
    } catch (const lists::RecordError& e) {
      throw RunEnd{status::kIoError, "the copy of a list: " + e.reason};
    }
    if (!lastProblem_.empty()) std::fprintf(io_.err, "%s: printed\n", destination_.c_str());
  }

  const PrintCommand& command_;
  const printers::PrinterSetup& setup_;
  const PrintRunIo& io_;
  printers::PrinterServices services_;
  printers::PrinterProblems problems_;
  print::PositionShift shift_;
  std::unique_ptr<runtime::DosFileSystem> files_;
  std::unique_ptr<MeasuredOutput> out_;
  std::vector<Spool> spools_;
  std::vector<size_t> ends_;  // where each envelope's job ends in the output
  std::vector<std::vector<runtime::TextLine>> envelopeLines_;  // of each, for a printer's PDF
  std::vector<runtime::TextLine> returnFileLines_;
  print::BlockLines returnLines_;
  std::string destination_;
  size_t records_ = 0;
  std::string lastProblem_;  // the printer's problem being waited for, as said
  double problemSince_ = 0;
  double started_ = 0, lastProgress_ = -1;
};

}  // namespace

int RunPrintCommand(const PrintCommand& command, const printers::PrinterSetup& setup,
                    const PrintRunIo& io) {
  PrintRun run(command, setup, io);
  return run.Run();
}

}  // namespace quamo::shell
