// One IPP exchange with printers that do not behave: a password wanted, a redirect,
// no answer. Each ends with its reason after one request, with no prompt and no loop.
#include <gtest/gtest.h>

#include <string>

#include "printers/IppExchange.h"
#include "support/HostileServer.h"

namespace quamo::printers {
namespace {

using test::HostileServer;

// A Connection must stay where it was built: the timeout callback keeps the address of slices, and
// a copy would close the same http twice.
struct Connection {
  explicit Connection(int port) {
    http = httpConnect2("127.0.0.1", port, nullptr, AF_INET, HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000,
                        nullptr);
    // No answer within two slices of 50 ms ends the wait.
    httpSetTimeout(
        http, 0.05, [](http_t*, void* data) { return ++*static_cast<int*>(data) < 2 ? 1 : 0; },
        &slices);
  }
  ~Connection() { httpClose(http); }
  http_t* http = nullptr;
  // Already zero when the constructor body registers the callback. The first expired slice makes
  // it 1 and the callback returns 1, to go on waiting; the second makes it 2 and returns 0, which
  // gives up after about 0.1 s.
  int slices = 0;
};

// The caller gets a new request and hands it on to Exchange; the test itself does not free it.
ipp_t* PrinterAttributesRequest(int port) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  std::string uri = "ipp://127.0.0.1:" + std::to_string(port) + "/ipp/print";
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  return request;
}

TEST(IppExchange, APrinterThatDoesNotAnswerAsAskedGivesItsReasonAfterOneRequest) {
  struct Case {
    HostileServer::Options server;
    // Selects whom the password message names: the same 401-style answer reads differently for a
    // printer and for a CUPS server.
    Peer peer;
    // Only the start of the answer's problem, so further detail may follow it.
    std::string problem;
    bool passwordWanted, redirected;
  };
  const std::string password =
      "the printer asks for a password; quamo does not send one (use a CUPS queue that holds "
      "the credentials)";
  const Case cases[] = {
      {{HostileServer::Answer::Password, 0, ""}, Peer::Printer, password, true, false},
      {{HostileServer::Answer::Password, 0, ""},
       Peer::CupsServer,
       "the CUPS server asks for a password; quamo does not send one",
       true,
       false},
      {{HostileServer::Answer::Redirect, 301, "http://192.0.2.7/ipp"},
       Peer::Printer,
       "redirects to http://192.0.2.7/ipp",
       false,
       true},
      {{HostileServer::Answer::Redirect, 302, "https://printer.example/x"},
       Peer::Printer,
       "redirects to https://printer.example/x",
       false,
       true},
      {{HostileServer::Answer::Redirect, 303, "/other"},
       Peer::Printer,
       "redirects to /other",
       false,
       true},
      {{HostileServer::Answer::Redirect, 307, "ipp://127.0.0.1:1/"},
       Peer::CupsServer,
       "redirects to ipp://127.0.0.1:1/",
       false,
       true},
      {{HostileServer::Answer::Silence, 0, ""},
       Peer::Printer,
       "the connection failed",
       false,
       false},
  };
  for (const Case& c : cases) {
    // A fresh server for each case, so its request count covers one exchange. Declared before the
    // connection, it is destroyed after it.
    HostileServer server(c.server);
    SCOPED_TRACE(c.problem);
    Connection connection(server.port());
    ASSERT_NE(connection.http, nullptr);
    IppAnswer answer =
        Exchange(connection.http, PrinterAttributesRequest(server.port()), "/ipp/print", c.peer);
    EXPECT_EQ(answer.response, nullptr);
    EXPECT_EQ(answer.problem.substr(0, c.problem.size()), c.problem);
    EXPECT_EQ(answer.passwordWanted, c.passwordWanted);
    EXPECT_EQ(answer.redirected, c.redirected);
    // With the next line this means exactly one: a retry or a followed redirect back here would
    // count two, a request that never arrived zero.
    EXPECT_LE(server.Requests(), 1);
    EXPECT_GE(server.Requests(), 1);
    EXPECT_FALSE(server.SawCredentials());
  }
}

TEST(IppExchange, ThePasswordCallbackNeverGivesAPassword) {
  RefusePasswords();
  // Reading the flag clears it, so this drops any request for a password left from earlier.
  PasswordWasAsked();
  EXPECT_EQ(cupsGetPassword2("Password for root on 127.0.0.1? ", nullptr, "POST", "/"), nullptr);
  EXPECT_TRUE(PasswordWasAsked());
  // The read above has already cleared the flag.
  EXPECT_FALSE(PasswordWasAsked());
}

}  // namespace
}  // namespace quamo::printers
