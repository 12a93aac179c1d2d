// The CUPS look-ups against servers that do not behave: each ends with its reason
// within its time, after one plain request, with no password sent.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "printers/CupsLookups.h"
#include "support/HostileServer.h"
#include "support/PrinterRig.h"

namespace quamo::printers {
namespace {

using test::HostileServer;

using test::CupsServerSetting;

TEST(CupsLookups, ACupsServerThatDoesNotBehaveGivesItsReasonInTime) {
  struct Case {
    std::optional<HostileServer::Options> server;  // nothing: no server on the port
    std::string problem;                           // after "the CUPS server at HOST:PORT"
  };
  const Case cases[] = {
      {HostileServer::Options{HostileServer::Answer::Password, 0, ""},
       " asks for a password; quamo does not send one"},
      {HostileServer::Options{HostileServer::Answer::Redirect, 302, "http://192.0.2.1:631/"},
       " redirects to http://192.0.2.1:631/"},
      {HostileServer::Options{HostileServer::Answer::Silence, 0, ""},
       " does not answer within 1 s"},
      {std::nullopt, ""},
  };
  for (const Case& c : cases) {
    std::optional<HostileServer> server;
    std::string address;
    if (c.server) {
      server.emplace(*c.server);
      address = server->Server();
    } else {
      address = "127.0.0.1:" + std::to_string(test::FreePort());
    }
    SCOPED_TRACE(address + c.problem);
    CupsServerSetting setting(address);
    std::string expected =
        c.server ? "the CUPS server at " + address + c.problem : "no CUPS server at " + address;
    CupsDestLookUp dest = LookUpCupsDest("", 300, SystemPace(nullptr));
    EXPECT_EQ(dest.dest, nullptr);
    EXPECT_FALSE(dest.serverAnswers);
    EXPECT_EQ(dest.problem, expected);
    CupsListing list = ListCupsDests(300, SystemPace(nullptr));
    EXPECT_FALSE(list.serverAnswers);
    EXPECT_TRUE(list.names.empty());
    EXPECT_EQ(list.problem, expected);
    if (server) {
      EXPECT_LE(server->Requests(), 2);
      EXPECT_FALSE(server->SawCredentials());
    }
  }
}

}  // namespace
}  // namespace quamo::printers
