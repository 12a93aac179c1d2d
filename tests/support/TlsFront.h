#pragma once
// A TLS front on 127.0.0.1 for a plain printer: socat takes TLS connections with a
// self-signed certificate made by openssl for a name of the test's choosing and relays
// each to the printer's port. Stopped when the object goes.
#include <filesystem>
#include <string>

#include "support/PrinterRig.h"

namespace quamo::test {

class TlsFront {
 public:
  // Relays to localhost:`printerPort` with a certificate for `certificateName`.
  TlsFront(int printerPort, const std::string& certificateName);
  ~TlsFront();
  int port() const { return port_; }
  bool Running() const { return running_; }
  // ipps://localhost:PORT/ipp/print
  std::string Uri() const;
  // A new certificate (same name), shown from the next connection on.
  void ChangeCertificate();

 private:
  void MakeCertificate();
  void Start();

  int printerPort_;
  std::string name_;
  std::filesystem::path dir_;
  int port_ = 0;
  int generation_ = 0;
  bool running_ = false;
  Child socat_;
};

}  // namespace quamo::test
