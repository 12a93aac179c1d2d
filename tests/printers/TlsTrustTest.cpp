// Trust on first use for ipps:// printers: what is taken, what is refused, and the words
// for each.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "printers/TlsTrust.h"

namespace quamo::printers {
namespace {

// The rows fix the order of the checks as well as the outcomes. A certificate that differs from
// the kept one is Changed even when it also names another host, while the kept one itself is still
// refused once it is expired or no longer names the host.
TEST(TlsTrust, TheFirstCertificateForTheHostIsKeptAndOnlyThatOneIsTakenAfterwards) {
  struct Case {
    TlsFacts facts;
    TlsVerdict verdict;
  };
  // kept, the kept one, names the host, expired
  const Case cases[] = {
      {{false, false, true, false}, TlsVerdict::TrustedNow},
      {{true, true, true, false}, TlsVerdict::TrustedBefore},
      {{true, false, true, false}, TlsVerdict::Changed},
      {{true, false, false, false}, TlsVerdict::Changed},
      {{false, false, false, false}, TlsVerdict::OtherHost},
      {{true, true, false, false}, TlsVerdict::OtherHost},
      {{false, false, true, true}, TlsVerdict::Expired},
      {{true, true, true, true}, TlsVerdict::Expired},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.facts.kept << c.facts.sameAsKept << c.facts.validForHost << c.facts.expired);
    EXPECT_EQ(JudgeCertificate(c.facts), c.verdict);
    // Just the two named verdicts may count as trust, so a refusal of any kind in the table must
    // give false here.
    EXPECT_EQ(Trusted(JudgeCertificate(c.facts)),
              c.verdict == TlsVerdict::TrustedNow || c.verdict == TlsVerdict::TrustedBefore);
  }
}

TEST(TlsTrust, EachVerdictHasItsWords) {
  // The second argument shows up only in the TrustedBefore text and the path only in the Changed
  // text; TrustedNow is given a path and must leave it out.
  EXPECT_EQ(TlsText(TlsVerdict::TrustedBefore, "2026-12-25", "/s/h.crt"),
            "TLS: trusted since 2026-12-25");
  EXPECT_EQ(TlsText(TlsVerdict::TrustedNow, "", "/s/h.crt"), "TLS: new certificate, trusted now");
  EXPECT_EQ(TlsText(TlsVerdict::Changed, "", "/s/h.crt"),
            "TLS: certificate changed: refused (remove /s/h.crt to trust the new one)");
  EXPECT_EQ(TlsText(TlsVerdict::Expired, "", ""), "TLS: certificate expired: refused");
  EXPECT_EQ(TlsText(TlsVerdict::OtherHost, "", ""),
            "TLS: the certificate names another host: refused");
}

TEST(TlsTrust, TheCertificatesAreKeptInTheUsersStateDirectory) {
  // The map is captured by value, so the returned function stays valid after the argument is gone.
  // An unset variable gives nullopt, which is not the same as one set to an empty string.
  auto env = [](std::map<std::string, std::string> vars) -> Environment {
    return [vars](const std::string& name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  };
  EXPECT_EQ(TrustDirectory(env({{"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}})), "/s/quamo");
  // A relative XDG_STATE_HOME is ignored and HOME is used as if it were unset, so the directory
  // never depends on where the program was started.
  EXPECT_EQ(TrustDirectory(env({{"XDG_STATE_HOME", "rel"}, {"HOME", "/h"}})),
            "/h/.local/state/quamo");
  EXPECT_EQ(TrustDirectory(env({{"HOME", "/h"}})), "/h/.local/state/quamo");
  EXPECT_EQ(TrustDirectory(env({})), "");
}

}  // namespace
}  // namespace quamo::printers
