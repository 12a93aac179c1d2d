/*
 * Puts TLS in front of a plain printer port: socat accepts encrypted connections on a free port
 * and passes the decrypted bytes to the printer on localhost. The directory and port are chosen
 * once; changing the certificate restarts socat on the same port, so the address stays the same.
 */
#include "support/TlsFront.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace quamo::test {

namespace fs = std::filesystem;

TlsFront::TlsFront(int printerPort, const std::string& certificateName)
    : printerPort_(printerPort), name_(certificateName) {
  std::string templ = (fs::temp_directory_path() / "quamo-tls-XXXXXX").string();
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = templ;
  port_ = FreePort();
  MakeCertificate();
  Start();
}

TlsFront::~TlsFront() {
  socat_.Stop();
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

std::string TlsFront::Uri() const {
  return "ipps://localhost:" + std::to_string(port_) + "/ipp/print";
}

void TlsFront::MakeCertificate() {
  // The number goes into the file names, so each certificate has its own files and Start picks the
  // newest.
  ++generation_;
  std::string base = (dir_ / ("cert" + std::to_string(generation_))).string();
  int status = RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                           "-subj", "/CN=" + name_, "-addext", "subjectAltName=DNS:" + name_,
                           "-keyout", base + ".key", "-out", base + ".crt"},
                          {}, dir_ / "openssl.log");
  if (status != 0) throw std::runtime_error("openssl cannot make a certificate");
}

void TlsFront::Start() {
  std::string base = (dir_ / ("cert" + std::to_string(generation_))).string();
  socat_ = Child(
      {"socat",
       "OPENSSL-LISTEN:" + std::to_string(port_) +
           ",bind=127.0.0.1,reuseaddr,fork,verify=0,cert=" + base + ".crt,key=" + base + ".key",
       "TCP:localhost:" + std::to_string(printerPort_)},
      {}, dir_ / "socat.log");
  running_ = WaitForListener(port_);
}

void TlsFront::ChangeCertificate() {
  // The old listener has to give up the port before the new one can bind it.
  socat_.Stop();
  MakeCertificate();
  Start();
}

}  // namespace quamo::test
