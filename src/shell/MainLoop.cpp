#include "shell/MainLoop.h"

#include "address/AddressBlockEditor.h"
#include "print/PrintJob.h"
#include "runtime/Step.h"
#include "runtime/Timer.h"
#include "screen/Devices.h"
#include "screen/Toolkit.h"
#include "settings/Dialogs.h"
#include "shell/ErrorRecovery.h"
#include "shell/MainMenu.h"
#include "shell/ProgramState.h"
#include "shell/TitleScreen.h"

namespace quamo::shell {

namespace {

constexpr int16_t kReturnRow = 12, kReturnColumn = 8, kMailingRow = 16, kMailingColumn = 31;

void EditAddresses(int16_t startLine) {
  PrintSettings& s = Settings();
  address::EditAddressBlock(startLine, kReturnRow, kReturnColumn, kMailingRow, kMailingColumn,
                            s.addressFileName, s.barcode);
}

void StartUp(const std::string& commandLineTail) {
  runtime::InstallErrorHandler(HandleError);
  State().helpShown = false;
  screen::Console& con = screen::Con();
  con.Cls();
  CommandLineChoice choice = ChooseAddressFile(commandLineTail);
  Settings().addressFileName = choice.addressFileName;
  if (!choice.message.empty()) con.PrintLine(choice.message);
  con.ShowCursor(false);
  ShowTitleScreen();
  PrintSettings& s = Settings();
  s.copies = "1";
  s.typeface = "UNIVERSE";
  s.returnPointSize = "12";
  s.mailingPointSize = "16";
  s.envelopeName = "COM #10";
  s.envelopeType = 1;
  s.outputDevice = "LPT1";
  State().barcodeWanted = true;
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

// Carries out every row of the dispatch table whose test holds.
void Dispatch(std::string& menuChoice) {
  PrintSettings& s = Settings();
  RunState& state = State();
  if (menuChoice == "T") settings::ChooseTypeface(s.typeface);
  if (menuChoice == "F" || menuChoice == "S")
    settings::EditPointSizes(s.returnPointSize, s.mailingPointSize);
  if (menuChoice == "E") settings::ChooseEnvelope(s.envelopeName, s.envelopeType);
  if (menuChoice == "C") CopiesPrompt();
  if (menuChoice == "R") {
    EnvelopeFrame();
    EditAddresses(1);
  }
  if (menuChoice == "M") {
    EnvelopeFrame();
    EditAddresses(5);
  }
  if (menuChoice == "O") settings::ChooseOutputDevice(s.outputDevice);
  if (menuChoice == "B") {
    ToggleBarcode(s.barcode);
    state.barcodeWanted = !state.barcodeWanted;
  }
  if (menuChoice == "X") ExitProgram();
  if (menuChoice == "P") menuChoice = "0";
}

}  // namespace

CommandLineChoice ChooseAddressFile(const std::string& commandLineTail) {
  size_t start = commandLineTail.find_first_not_of(' ');
  std::string line = start == std::string::npos ? "" : Upper(commandLineTail.substr(start));
  if (line.empty()) return {"QUAMO.ADD", ">>>QUAMO.ADD"};
  size_t dot = line.find('.');
  if (dot != std::string::npos && dot >= 1) return {line, ""};
  if (dot == std::string::npos && line.size() < 9) return {line + ".ADD", "<<<" + line + ".ADD"};
  return {"QUAMO.ADD", ""};
}

void ToggleBarcode(std::string& barcode) {
  RunState& state = State();
  if (barcode != "OFF0") state.barcodeSaved = "OFF0";
  std::swap(barcode, state.barcodeSaved);
}

void CopiesPrompt() {
  screen::Console& con = screen::Con();
  con.Locate(16, 28);
  std::string line = screen::InputLine();
  Settings().copies = line.empty() ? "1" : line;
}

void RunQuamo(const std::string& commandLineTail) {
  StartUp(commandLineTail);
  PrintSettings& s = Settings();
  RunState& state = State();
  enum class Entry { Editor, Menu, Frame, Cycle } entry = Entry::Editor;
  for (;;) {
    switch (entry) {
      case Entry::Editor:
        runtime::TimerOn(1.0, UpdateClock);
        EnvelopeFrame();
        EditAddresses(1);
        [[fallthrough]];
      case Entry::Menu:
        state.errorCount = 0;
        [[fallthrough]];
      case Entry::Frame:
        EnvelopeFrame();
        [[fallthrough]];
      case Entry::Cycle:
        break;
    }
    if (s.barcode != "OFF0" && !state.barcodeWanted) ToggleBarcode(s.barcode);
    MainMenuScreen(s.typeface, s.envelopeName, s.outputDevice, s.returnPointSize,
                   s.mailingPointSize, state.menuChoice, s.barcode);
    state.menuChoice = Upper(state.menuChoice);
    Dispatch(state.menuChoice);
    if (state.menuChoice == "\x1b") {
      entry = Entry::Editor;
      continue;
    }
    if (state.menuChoice != "0") {
      entry = Entry::Cycle;
      continue;
    }
    EnvelopeFrame();
    print::ReadyToPrintScreen(state.menuChoice);
    if (state.menuChoice == "\x1b") {
      state.menuChoice = "1";
      entry = Entry::Frame;
      continue;
    }
    state.menuChoice = "0";
    print::PrintEnvelope();
    entry = Entry::Menu;
  }
}

}  // namespace quamo::shell
