/*
 * Accepts or refuses the certificate of a TLS connection by comparing it with the copy kept for
 * that host. CheckCertificate gathers the facts through libcups, JudgeCertificate turns them into
 * one verdict, and TlsText words it for the user. Only a TrustedNow verdict leads to a write, so a
 * refused certificate is not saved over a kept one.
 */
#include "printers/TlsTrust.h"

#include <sys/stat.h>

#include <cerrno>

namespace quamo::printers {

namespace {

// The file libcups keeps a host's certificate in: the name with every character but
// letters, digits, '-' and '.' as '_'.
std::string KeptFile(const std::string& dir, const std::string& host) {
  // A colon becomes '_' too: "fe80::1" gives "fe80__1.crt". libcups picks the file itself on load
  // and save, so this name must match its rule for DateOf and the refusal text to point at the
  // right file.
  std::string name;
  for (char c : host) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.';
    name += plain ? c : '_';
  }
  return dir + "/" + name + ".crt";
}

// The local day the file was last modified, or empty when it cannot be examined; TlsText then
// leaves the date out.
std::string DateOf(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  std::tm local{};
  localtime_r(&st.st_mtime, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

// Makes `dir` and the directories above it that are missing, for this user only.
bool MakeDirectories(const std::string& dir) {
  // Each '/' and the end of the string close one prefix: "/a/b" makes "/a", then "/a/b". Starting
  // at 1 skips the leading slash, and EEXIST lets existing directories pass.
  for (size_t at = 1; at <= dir.size(); ++at) {
    if (at < dir.size() && dir[at] != '/') continue;
    std::string part = dir.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

// The order decides which reason is reported: a certificate that differs from the kept one and has
// also expired is Changed, not Expired. A kept certificate must still pass the expiry and host
// checks.
TlsVerdict JudgeCertificate(const TlsFacts& facts) {
  if (facts.kept && !facts.sameAsKept) return TlsVerdict::Changed;
  if (facts.expired) return TlsVerdict::Expired;
  if (!facts.validForHost) return TlsVerdict::OtherHost;
  return facts.kept ? TlsVerdict::TrustedBefore : TlsVerdict::TrustedNow;
}

bool Trusted(TlsVerdict verdict) {
  return verdict == TlsVerdict::TrustedBefore || verdict == TlsVerdict::TrustedNow;
}

std::string TlsText(TlsVerdict verdict, const std::string& since, const std::string& keptFile) {
  switch (verdict) {
    case TlsVerdict::TrustedBefore:
      return since.empty() ? "TLS: trusted before" : "TLS: trusted since " + since;
    case TlsVerdict::TrustedNow:
      return "TLS: new certificate, trusted now";
    case TlsVerdict::Changed:
      return "TLS: certificate changed: refused (remove " + keptFile + " to trust the new one)";
    case TlsVerdict::Expired:
      return "TLS: certificate expired: refused";
    case TlsVerdict::OtherHost:
      break;
  }
  return "TLS: the certificate names another host: refused";
}

std::string TrustDirectory(const Environment& env) {
  std::optional<std::string> state = env("XDG_STATE_HOME");
  if (state && !state->empty() && (*state)[0] == '/') return *state + "/quamo";
  std::optional<std::string> home = env("HOME");
  if (home && !home->empty()) return *home + "/.local/state/quamo";
  return {};
}

TlsCheck CheckCertificate(http_t* http, const std::string& host, const std::string& dir,
                          std::time_t now) {
  TlsCheck check;
  cups_array_t* shown = nullptr;
  // Without a certificate there are no facts to judge, so OtherHost serves as the refusing verdict
  // and the text gives the real reason.
  if (httpCopyCredentials(http, &shown) != 0 || !shown) {
    check.verdict = TlsVerdict::OtherHost;
    check.text = "TLS: the printer shows no certificate: refused";
    return check;
  }
  cups_array_t* kept = nullptr;
  TlsFacts facts;
  // An empty `dir` counts as nothing kept, and libcups is then not asked to load.
  facts.kept = !dir.empty() && httpLoadCredentials(dir.c_str(), &kept, host.c_str()) == 0 && kept;
  facts.sameAsKept = facts.kept && httpCompareCredentials(shown, kept) == 1;
  facts.validForHost = httpCredentialsAreValidForName(shown, host.c_str()) == 1;
  facts.expired = httpCredentialsGetExpiration(shown) < now;
  check.verdict = JudgeCertificate(facts);
  std::string file = KeptFile(dir, host);
  if (check.verdict == TlsVerdict::TrustedNow &&
      (dir.empty() || !MakeDirectories(dir) ||
       httpSaveCredentials(dir.c_str(), shown, host.c_str()) != 0)) {
    // Trusted for this connection; the next one asks again.
    check.text = "TLS: new certificate, trusted now (it could not be kept in " +
                 (dir.empty() ? std::string("a state directory: HOME is not set") : dir) + ")";
  } else {
    check.text = TlsText(check.verdict, DateOf(file), file);
  }
  httpFreeCredentials(kept);
  httpFreeCredentials(shown);
  return check;
}

}  // namespace quamo::printers
