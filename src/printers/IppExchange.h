#pragma once
// One IPP request and its answer, without libcups' own loops: a printer or CUPS server
// that asks for a password, or sends the request elsewhere, gives an answer of its own,
// said in words, and never a prompt on the terminal or a request sent without end.
#include <cups/cups.h>

#include <string>

namespace quamo::printers {

// Installs, for the calling thread (libcups keeps it per thread), the password callback
// that never asks anyone and sends no password. Every thread that uses libcups calls it.
void RefusePasswords();

// Whether libcups asked the calling thread for a password since the last call.
bool PasswordWasAsked();

struct IppAnswer {
  ipp_t* response = nullptr;  // the caller frees it; nothing when `problem` says why
  std::string problem;        // in words, for the report at the end
  bool redirected = false;
  bool passwordWanted = false;
};

// Who answers, for the words of a problem: "the printer" or "the CUPS server".
enum class Peer { Printer, CupsServer };

// Sends `request` (freed here) to `resource` once and reads the answer. An upgrade to
// TLS the peer asks for is followed once; a redirect or a request for a password ends
// the exchange.
IppAnswer Exchange(http_t* http, ipp_t* request, const std::string& resource, Peer peer);

// Why an exchange that ended with HTTP `status` has no answer, or empty.
std::string HttpProblem(http_t* http, http_status_t status, Peer peer);

// The words for a peer that wants a password.
std::string PasswordProblem(Peer peer);

}  // namespace quamo::printers
