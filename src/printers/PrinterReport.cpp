#include "printers/PrinterReport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <vector>

#include "printers/CupsLink.h"
#include "printers/PrinterPorts.h"
#include "printers/SocketJob.h"
#include "runtime/Errors.h"

namespace quamo::printers {

using namespace runtime;

namespace {

// How long --printers waits for any one printer.
constexpr int kProbeTimeoutMs = 5000;
constexpr std::chrono::milliseconds kProbeTimeout{kProbeTimeoutMs};

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Where the links at `path` end: the file the printers report says can be written.
std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> target(PATH_MAX + 1);
    ssize_t n = readlink(path.c_str(), target.data(), PATH_MAX);
    if (n < 0) return path;
    std::string link(target.data(), static_cast<size_t>(n));
    path = link.size() && link[0] == '/' ? link : DirectoryOf(path) + "/" + link;
  }
  return path;
}

struct Probe {
  bool answers = false;
  std::string state;
  std::string format;
};

std::string StateText(const PrinterStatus& s) {
  std::string text = s.state == ipp_state::kPrinterIdle         ? "idle"
                     : s.state == ipp_state::kPrinterProcessing ? "printing"
                     : s.state == ipp_state::kPrinterStopped    ? "stopped"
                                                                : "state unknown";
  std::string reasons;
  for (const std::string& r : s.reasons)
    if (r != "none") reasons += (reasons.empty() ? "" : ", ") + r;
  if (!reasons.empty()) text += " (" + reasons + ")";
  return text;
}

Probe ProbeIpp(const PortSetup& setup) {
  Probe p;
  auto start = std::chrono::steady_clock::now();
  auto inTime = [start] { return std::chrono::steady_clock::now() - start < kProbeTimeout; };
  CupsLink c(setup.destination, inTime, kProbeTimeoutMs);
  PrinterLink::Reach reach = c.Connect();
  if (reach == PrinterLink::Reach::NotFound) {
    if (setup.destination.kind != DestinationKind::Cups)
      p.state = "cannot be reached";
    else if (cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
      p.state = "no CUPS server answers";
    else
      p.state =
          setup.destination.queue.empty() ? "no CUPS default destination" : "no such CUPS queue";
    return p;
  }
  if (reach != PrinterLink::Reach::Connected) {
    p.state = c.TimedOut() ? "does not answer in time" : "cannot be reached";
    return p;
  }
  PrinterStatus s = c.QueryPrinter();
  if (!s.answered) {
    p.state = c.TimedOut() ? "does not answer in time" : "does not answer";
    return p;
  }
  p.answers = true;
  p.state = StateText(s);
  bool pcl = c.Supports("document-format", kPclFormat);
  if (setup.format == PrintFormat::Pcl)
    p.format = "PCL (as set)";
  else if (setup.format == PrintFormat::Pdf)
    p.format = "PDF (as set)";
  else
    p.format = pcl ? "PCL (the printer takes PCL)" : "PDF (the printer takes no PCL)";
  return p;
}

Probe ProbePort(const PortSetup& setup) {
  Probe p;
  const Destination& d = setup.destination;
  switch (d.kind) {
    case DestinationKind::Devices:
      for (const std::string& path : d.devicePaths) {
        if (OpenPrinterDevice(setup.port, {path}, setup.timeoutMs)) {
          p.answers = true;
          p.state = "device " + path + " is there";
          p.format = "PCL";
          return p;
        }
      }
      if (d.cupsFallback) {
        Probe c = ProbeIpp(CupsDefaultOf(setup));
        if (c.answers)
          c.state = "no device; the CUPS default destination is " + c.state;
        else
          c.state = "no device, and " + c.state;
        return c;
      }
      p.state = "no device there";
      return p;
    case DestinationKind::Cups:
    case DestinationKind::Ipp:
      return ProbeIpp(setup);
    case DestinationKind::Socket: {
      auto start = std::chrono::steady_clock::now();
      Socket s;
      int code = s.Connect(
          d.host, d.port, [&] { return std::chrono::steady_clock::now() - start < kProbeTimeout; });
      p.answers = code == 0;
      p.state = code == 0                      ? "takes connections"
                : code == code::kDeviceTimeout ? "does not answer in time"
                                               : "cannot be reached";
      p.format = "PCL";
      return p;
    }
    case DestinationKind::PdfFile: {
      std::string dir = DirectoryOf(FollowLinks(d.path));
      p.answers = ::access(dir.c_str(), W_OK) == 0;
      p.state = p.answers ? "the file " + d.path + " can be written"
                          : "the directory " + dir + " cannot be written";
      p.format = "PDF";
      return p;
    }
  }
  return p;
}

}  // namespace

bool ReportPrinters(const PrinterSetup& setup, std::FILE* out) {
  NoSigpipe guard;
  bool all = true;
  for (const PortSetup* port : {&setup.lpt1, &setup.lpt2}) {
    Probe p = ProbePort(*port);
    all = all && p.answers;
    std::fprintf(out, "%s  %s  (%s)\n", port->port.c_str(),
                 Printable(port->destination.text).c_str(), Printable(port->origin).c_str());
    std::fprintf(out, "      %s: %s\n", p.answers ? "answers" : "does not answer",
                 Printable(p.state).c_str());
    if (!p.format.empty()) std::fprintf(out, "      format: %s\n", p.format.c_str());
    std::fprintf(
        out, "      shift: %s%s\n", ShiftReport(port->shift).c_str(),
        port->shiftOrigin.empty() ? "" : ("  (" + Printable(port->shiftOrigin) + ")").c_str());
  }
  cups_dest_t* dests = nullptr;
  int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::string server = cupsServer();
  if (!server.empty() && server[0] != '/') server += ":" + std::to_string(ippPort());
  std::fprintf(out, "CUPS destinations on %s:", Printable(server).c_str());
  if (count == 0)
    std::fprintf(out, " none\n");
  else
    std::fprintf(out, "\n");
  for (int i = 0; i < count; ++i) {
    std::string name = dests[i].name ? dests[i].name : "";
    if (dests[i].instance) name += std::string("/") + dests[i].instance;
    std::fprintf(out, "  %s%s\n", Printable(name).c_str(),
                 dests[i].is_default ? "  (default)" : "");
  }
  cupsFreeDests(count, dests);
  return all;
}

}  // namespace quamo::printers
