#include "printers/IppExchange.h"

#include <cstring>

namespace quamo::printers {

namespace {

thread_local bool asked = false;

// libcups calls this where it would ask on the terminal; no password is ever given.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) {
  asked = true;
  return nullptr;
}

bool IsRedirect(http_status_t status) {
  return status >= HTTP_STATUS_MULTIPLE_CHOICES && status < HTTP_STATUS_BAD_REQUEST &&
         status != HTTP_STATUS_NOT_MODIFIED;
}

}  // namespace

void RefusePasswords() {
  cupsSetPasswordCB2(&NoPassword, nullptr);
}

bool PasswordWasAsked() {
  bool was = asked;
  asked = false;
  return was;
}

std::string PasswordProblem(Peer peer) {
  return peer == Peer::Printer ? "the printer asks for a password; quamo does not send one (use a "
                                 "CUPS queue that holds the credentials)"
                               : "the CUPS server asks for a password; quamo does not send one";
}

std::string HttpProblem(http_t* http, http_status_t status, Peer peer) {
  if (status == HTTP_STATUS_UNAUTHORIZED || status == HTTP_STATUS_CUPS_AUTHORIZATION_CANCELED)
    return PasswordProblem(peer);
  if (IsRedirect(status)) {
    const char* location = http ? httpGetField(http, HTTP_FIELD_LOCATION) : nullptr;
    return std::string("redirects to ") +
           (location && *location ? location : "another address, which it does not name");
  }
  if (status == HTTP_STATUS_ERROR) {
    int err = http ? httpError(http) : 0;
    return err ? std::string("the connection failed: ") + std::strerror(err)
               : "the connection failed";
  }
  if (status == HTTP_STATUS_OK || status == HTTP_STATUS_CONTINUE) return {};
  return "answers HTTP " + std::to_string(static_cast<int>(status)) + " " + httpStatus(status);
}

IppAnswer Exchange(http_t* http, ipp_t* request, const std::string& resource, Peer peer) {
  RefusePasswords();
  PasswordWasAsked();
  IppAnswer answer;
  for (int attempt = 0; attempt < 2; ++attempt) {
    http_status_t status = cupsSendRequest(http, request, resource.c_str(), ippLength(request));
    if (status == HTTP_STATUS_CONTINUE || status == HTTP_STATUS_OK) {
      answer.response = cupsGetResponse(http, resource.c_str());
      status = httpGetStatus(http);
    }
    if (answer.response) break;
    // libcups has switched the connection to TLS for the next try.
    if (status == HTTP_STATUS_UPGRADE_REQUIRED && attempt == 0) continue;
    answer.passwordWanted = PasswordWasAsked() || status == HTTP_STATUS_UNAUTHORIZED ||
                            status == HTTP_STATUS_CUPS_AUTHORIZATION_CANCELED;
    answer.redirected = IsRedirect(status);
    answer.problem =
        answer.passwordWanted ? PasswordProblem(peer) : HttpProblem(http, status, peer);
    if (answer.problem.empty()) answer.problem = "no answer";
    if (http && httpGetState(http) != HTTP_STATE_WAITING) httpFlush(http);
    break;
  }
  ippDelete(request);
  return answer;
}

}  // namespace quamo::printers
