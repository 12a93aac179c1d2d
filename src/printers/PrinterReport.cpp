/*
 * Probes LPT1 and LPT2 in turn, prints a block of lines for each, then lists the CUPS queues. The
 * kind of a port's destination picks the test: device files are opened, a CUPS or IPP printer is
 * connected to and asked for its status, a raw socket is only connected to, and a PDF path is
 * checked. A probe hands back one Probe, which ReportPrinters turns into text and folds into its
 * result.
 */
#include "printers/PrinterReport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <vector>

#include "printers/BoundedWork.h"
#include "printers/CupsLink.h"
#include "printers/CupsLookups.h"
#include "printers/IppExchange.h"
#include "printers/MediaChoice.h"
#include "printers/PdfTarget.h"
#include "printers/PrinterPorts.h"
#include "printers/SocketJob.h"
#include "runtime/Errors.h"

namespace quamo::printers {

using namespace runtime;

namespace {

// How long --printers waits for any one printer.
constexpr int kProbeTimeoutMs = 5000;
constexpr std::chrono::milliseconds kProbeTimeout{kProbeTimeoutMs};

// An empty format, tls or envelopes leaves its line out of the report. The state line is printed
// either way, and holds the reason when answers is false.
struct Probe {
  bool answers = false;
  std::string state;
  std::string format;
  std::string tls;        // "TLS: trusted since ...", for a printer reached with TLS
  std::string envelopes;  // "Commercial #10 ready in by-pass-tray; DL supported; ..."
};

// A stopped printer with the reasons "media-empty" and "none" gives "stopped (media-empty)"; with
// "none" alone the brackets go too.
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

// Works in two steps, connect and then query, and each may end the probe with its own reason. The
// caller may still reword the state, as ProbePort does for a port that fell back to CUPS.
Probe ProbeIpp(const PortSetup& setup, const std::vector<JobMedia>& envelopes) {
  Probe p;
  auto start = std::chrono::steady_clock::now();
  // Counts from the start of the probe, not from each step, so a slow connect leaves less time for
  // the query.
  auto inTime = [start] { return std::chrono::steady_clock::now() - start < kProbeTimeout; };
  CupsLink c(setup.destination, inTime, kProbeTimeoutMs);
  PrinterLink::Reach reach = c.Connect();
  p.tls = c.TlsState();
  if (reach != PrinterLink::Reach::Connected) {
    p.state = c.Problem().empty() ? "cannot be reached" : c.Problem();
    return p;
  }
  PrinterStatus s = c.QueryPrinter();
  // A connection alone is not an answer: answers turns true only once the printer has given its
  // status.
  if (!s.answered) {
    p.state = c.Problem().empty() ? "does not answer" : c.Problem();
    return p;
  }
  p.answers = true;
  p.state = StateText(s);
  // With no queue named, the report says which one CUPS chose, so the user can see where the job
  // would go.
  if (setup.destination.kind == DestinationKind::Cups && setup.destination.queue.empty())
    p.state = "the CUPS default destination " + c.DestinationName() + ": " + p.state;
  bool pcl = c.Supports("document-format", kPclFormat);
  if (setup.format == PrintFormat::Pcl)
    p.format = "PCL (as set)";
  else if (setup.format == PrintFormat::Pdf)
    p.format = "PDF (as set)";
  else
    p.format = pcl ? "PCL (the printer takes PCL)" : "PDF (the printer takes no PCL)";
  // Must agree with the format text above: Auto means PDF only when the printer does not list PCL.
  const bool pdf = setup.format == PrintFormat::Pdf || (setup.format == PrintFormat::Auto && !pcl);
  if (pdf && !envelopes.empty()) p.envelopes = EnvelopesOffered(c, envelopes);
  return p;
}

Probe ProbePort(const PortSetup& setup, const std::vector<JobMedia>& envelopes) {
  Probe p;
  const Destination& d = setup.destination;
  switch (d.kind) {
    case DestinationKind::Devices: {
      std::string why;
      for (const std::string& path : d.devicePaths) {
        // Trying one path at a time lets the report name the device that opened. The channel is a
        // temporary, so the device is closed again before the body runs.
        if (OpenPrinterDevice(setup.port, {path}, setup.timeoutMs)) {
          p.answers = true;
          p.state = "device " + path + " is there";
          p.format = "PCL";
          return p;
        }
      }
      // Asked again with the whole list only for the wording of why, which covers all the paths in
      // one sentence.
      OpenPrinterDevice(setup.port, d.devicePaths, setup.timeoutMs, &why);
      if (d.cupsFallback) {
        // A fallback that answers makes the port count as answering, with a state such as "no
        // device; the CUPS default destination Office: idle". One that fails reports both reasons.
        Probe c = ProbeIpp(CupsDefaultOf(setup), envelopes);
        if (c.answers)
          c.state = "no device; " + c.state;
        else
          c.state = "no device (" + why + "), and " + c.state;
        return c;
      }
      p.state = "no device: " + why;
      return p;
    }
    case DestinationKind::Cups:
    case DestinationKind::Ipp:
      return ProbeIpp(setup, envelopes);
    case DestinationKind::Socket: {
      auto start = std::chrono::steady_clock::now();
      Socket s;
      std::string why;
      // The connect is the whole test: no byte is sent, and the Socket closes the connection when
      // this block ends. A result of 0 means connected; otherwise why holds the reason.
      int code = s.Connect(
          d.host, d.port, [&] { return std::chrono::steady_clock::now() - start < kProbeTimeout; },
          kProbeTimeoutMs, why);
      p.answers = code == 0;
      p.state = code == 0 ? "takes connections" : why;
      p.format = "PCL";
      return p;
    }
    case DestinationKind::PdfFile: {
      PdfTargetCheck check = CheckPdfTarget(d.path);
      p.answers = check.writable;
      p.state = check.text;
      p.format = "PDF";
      return p;
    }
  }
  // Reached only by a kind without a case above, which then counts as not answering.
  return p;
}

}  // namespace

bool ReportPrinters(const PrinterSetup& setup, std::FILE* out,
                    const std::vector<JobMedia>& envelopes) {
  // Stays in force for both probes and the CUPS listing, until the function returns.
  NoSigpipe guard;
  RefusePasswords();
  // The ports someone set up must answer; with none set up, LPT1 must, as the one port
  // printing uses by default.
  bool noneSet = setup.lpt1.origin == "default" && setup.lpt2.origin == "default";
  bool all = true;
  for (const PortSetup* port : {&setup.lpt1, &setup.lpt2}) {
    Probe p = ProbePort(*port, envelopes);
    // With only LPT2 set up, noneSet is false and LPT1 is still reported, but its silence does not
    // change the result.
    bool counts = port->origin != "default" || (noneSet && port == &setup.lpt1);
    all = all && (p.answers || !counts);
    std::fprintf(out, "%s  %s  (%s)\n", port->port.c_str(),
                 Printable(port->destination.text).c_str(), Printable(port->origin).c_str());
    std::fprintf(out, "      %s: %s\n", p.answers ? "answers" : "does not answer",
                 Printable(p.state).c_str());
    // ProbeIpp fills tls even for a printer that then fails, hence the test of answers.
    if (p.answers && !p.tls.empty()) std::fprintf(out, "      %s\n", Printable(p.tls).c_str());
    if (!p.format.empty()) std::fprintf(out, "      format: %s\n", p.format.c_str());
    if (!p.envelopes.empty())
      std::fprintf(out, "      envelopes: %s\n", Printable(p.envelopes).c_str());
    std::fprintf(
        out, "      shift: %s%s\n", ShiftReport(port->shift).c_str(),
        port->shiftOrigin.empty() ? "" : ("  (" + Printable(port->shiftOrigin) + ")").c_str());
  }
  // The listing is for information: a CUPS server that does not answer leaves the result as it is.
  CupsListing cups = ListCupsDests(kProbeTimeoutMs, SystemPace(nullptr));
  // The line is left open here; each branch below finishes it.
  std::fprintf(out, "CUPS destinations on %s:", Printable(CupsServerName()).c_str());
  if (!cups.serverAnswers)
    std::fprintf(out, " none: %s\n", Printable(cups.problem).c_str());
  else if (cups.names.empty())
    std::fprintf(out, " none: the server has no queues\n");
  else
    std::fprintf(out, "\n");
  for (const std::string& name : cups.names)
    std::fprintf(out, "  %s%s\n", Printable(name).c_str(),
                 name == cups.defaultName ? "  (default)" : "");
  return all;
}

}  // namespace quamo::printers
