#pragma once
// Trust on first use for ipps:// printers, as CUPS keeps it for printers with
// self-signed certificates: the first certificate a printer shows for its host name is
// kept (libcups' credential files under $XDG_STATE_HOME/quamo/); afterwards only that
// one is taken. A certificate that has expired or names another host is never taken.
#include <cups/cups.h>

#include <ctime>
#include <string>

#include "printers/PrinterDestinations.h"

namespace quamo::printers {

enum class TlsVerdict {
  TrustedBefore,  // the kept certificate again
  TrustedNow,     // the first one seen for this host: kept from now on
  Changed,        // another certificate than the kept one: refused
  Expired,        // refused
  OtherHost,      // made out for another host name: refused
};

// What a printer's certificate is, against the one kept for its host (if any).
struct TlsFacts {
  bool kept = false;          // a certificate is kept for this host
  bool sameAsKept = false;    // the printer shows that one
  bool validForHost = false;  // it names the host quamo connected to
  bool expired = false;
};

TlsVerdict JudgeCertificate(const TlsFacts& facts);
bool Trusted(TlsVerdict verdict);

// What --printers and the report at the end say: "TLS: trusted since 2026-12-25",
// "TLS: new certificate, trusted now", "TLS: certificate changed: refused (...)".
std::string TlsText(TlsVerdict verdict, const std::string& since, const std::string& keptFile);

// Where the certificates are kept: $XDG_STATE_HOME/quamo when XDG_STATE_HOME is an
// absolute path, else $HOME/.local/state/quamo; empty when neither is set.
std::string TrustDirectory(const Environment& env);

struct TlsCheck {
  TlsVerdict verdict = TlsVerdict::OtherHost;
  std::string text;  // as TlsText says it
};

// Judges the certificate of the TLS connection `http` to `host`, keeping it in `dir`
// when it is the first one trusted for that host.
TlsCheck CheckCertificate(http_t* http, const std::string& host, const std::string& dir,
                          std::time_t now);

}  // namespace quamo::printers
