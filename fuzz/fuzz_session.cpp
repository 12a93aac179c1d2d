// Whole sessions driven by random key streams: the program must only ever end
// normally, keep the address file as eight CR LF lines and finish every print job.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "shell/MainLoop.h"

using namespace quamo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Session s;
  s.dir.Write("QUAMO.ADD",
              "Jo Sender\r\n1 Main St\r\n\r\n\r\nPat Receiver\r\n2 Elm St\r\n\r\n"
              "ANYTOWN ST 12345-6789\r\n");
  // Byte 0 takes the next byte as the scan code of an extended key; 0xFF waits a second.
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && i + 1 < size) {
      s.keys.Extended(data[++i]);
    } else if (data[i] == 0xFF) {
      s.keys.Wait(1.0);
    } else {
      s.keys.Key(std::string(1, static_cast<char>(data[i])));
    }
  }
  try {
    shell::RunQuamo(s.program, "");
  } catch (const runtime::ProgramEnd&) {
  } catch (const test::ScriptEnded&) {
  } catch (const runtime::FatalError& e) {
    fuzz::Broken("fatal error " + std::to_string(e.code) + " at " + e.place);
  }
  if (!fuzz::IsEightCrLfLines(s.dir.Read("QUAMO.ADD"))) fuzz::Broken("address file damaged");
  if (s.console.Scrolls() != 0) fuzz::Broken("a screen wrote past the last row");
  if (s.dir.Exists("QUAMO.PRT") && !fuzz::EndsTheJob(s.dir.Read("QUAMO.PRT")))
    fuzz::Broken("print file does not end in the reset");
  std::string lpt = s.files.Written("LPT");
  if (!lpt.empty() && !fuzz::EndsTheJob(lpt)) fuzz::Broken("printer job does not end in the reset");
  return 0;
}
