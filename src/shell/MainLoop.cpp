/*
 * Runs the program from the command line to its end: start-up picks the address file and resets
 * the settings, then a loop alternates between editing, the menu and printing. Each menu action
 * works on the shared program object and answers with where to go next, and the loop turns that
 * answer into an entry point that decides how much is redrawn. The error handler has to be
 * installed before the first file or printer step, since missing files and printer trouble are
 * dealt with there.
 */
#include "shell/MainLoop.h"

#include "print/PrintJob.h"
#include "print/barcode/ZipCode.h"
#include "runtime/Cp437.h"
#include "runtime/Step.h"
#include "runtime/Timer.h"
#include "screen/Keys.h"
#include "screen/Platform.h"
#include "screen/Toolkit.h"
#include "settings/Dialogs.h"
#include "shell/AddressEditor.h"
#include "shell/ErrorRecovery.h"
#include "shell/MainMenu.h"
#include "shell/ReadyBox.h"
#include "shell/TitleScreen.h"

namespace quamo::shell {

namespace {

using print::barcode::kBarcodeOff;

// These are the places of the editor's marker; the text starts one column to the right. They must
// agree with the 12, 9 and 16, 32 that EnvelopeFrame passes to ShowAddressBlocks, or the edited
// text would not lie over the shown text.
constexpr int16_t kReturnRow = 12, kReturnColumn = 8, kMailingRow = 16, kMailingColumn = 31;

void EditAddresses(Program& program, int16_t startLine) {
  // The frame comes first because the editor draws just its marker and the current field on top of
  // it.
  EnvelopeFrame(program.settings);
  EditAddressBlock(program, startLine, kReturnRow, kReturnColumn, kMailingRow, kMailingColumn);
}

void StartUp(Program& program, const std::string& commandLineTail) {
  runtime::InstallErrorHandler(HandlerFor(program));
  program.state.helpShown = false;
  screen::Console& con = screen::Con();
  con.Cls();
  CommandLineChoice choice = ChooseAddressFile(commandLineTail);
  program.settings.addressFileName = choice.addressFileName;
  if (!choice.message.empty()) con.PrintLine(runtime::cp437::NameGlyphs(choice.message));
  con.ShowCursor(false);
  ShowTitleScreen(program.state);
  // Every setting starts as at the first run; the file and the bar code stay.
  print::PrintSettings fresh = program.start;
  // The name and the bar code are copied across before the whole settings object is replaced
  // below; otherwise the file just chosen would be lost.
  fresh.addressFileName = program.settings.addressFileName;
  fresh.barcode = program.settings.barcode;
  program.settings = fresh;
  program.state.barcodeWanted = program.barcodeAtStart;
}

std::string Upper(std::string text) {
  // Bytes outside a to z stay as they are, accented letters included.
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

// Where the loop goes after a menu key.
enum class Next {
  Menu,    // the menu again, over what is on screen
  Print,   // the ready box, then the job
  Editor,  // the address editor from line 1
};

Next BackToEditor(Program&) {
  return Next::Editor;
}
Next Print(Program&) {
  return Next::Print;
}
Next Typeface(Program& p) {
  settings::ChooseTypeface(p.settings.typeface);
  return Next::Menu;
}
Next PointSizes(Program& p) {
  settings::EditPointSizes(p.settings.returnPointSize, p.settings.mailingPointSize);
  return Next::Menu;
}
Next Envelope(Program& p) {
  settings::ChooseEnvelope(p.settings.envelopeType);
  return Next::Menu;
}
Next Copies(Program& p) {
  CopiesPrompt(p);
  return Next::Menu;
}
Next ReturnAddress(Program& p) {
  EditAddresses(p, 1);
  return Next::Menu;
}
Next MailingAddress(Program& p) {
  EditAddresses(p, 5);
  return Next::Menu;
}
Next Output(Program& p) {
  settings::ChooseOutputDevice(p.settings.outputDevice);
  return Next::Menu;
}
Next Barcode(Program& p) {
  // The string and the wish change together. RunQuamo compares the two on each pass, so flipping
  // one alone would make it switch the bar code again or leave it on.
  ToggleBarcode(p.state, p.settings.barcode);
  p.state.barcodeWanted = !p.state.barcodeWanted;
  return Next::Menu;
}
Next Exit(Program&) {
  // No value is returned because ExitProgram leaves by an exception.
  ExitProgram();
}

// The menu's keys (after the digits became letters and letters capitals), the digit
// the menu shows for each (0 for none) and what each one does; any other key only
// brings the menu back.
struct Action {
  char key;
  int digit;
  Next (*run)(Program&);
};
// Keys with digit 0 have no number on the menu or, like '0' itself, need no translation. Each
// digit from 1 to 9 stands once, so MenuLetterOf has a single answer for it.
constexpr Action kActions[] = {
    {'0', 0, Print},
    {'P', 0, Print},
    {'T', 1, Typeface},
    {'F', 2, PointSizes},
    {'S', 0, PointSizes},
    {'E', 3, Envelope},
    {'C', 4, Copies},
    {'R', 5, ReturnAddress},
    {'M', 6, MailingAddress},
    {'O', 7, Output},
    {'B', 8, Barcode},
    {'X', 9, Exit},
    {static_cast<char>(screen::ascii::kEsc), 0, BackToEditor},
};

Next Dispatch(Program& program, const std::string& choice) {
  // Function keys arrive as longer strings and so just bring the menu back.
  if (choice.size() == 1)
    for (const Action& action : kActions)
      if (action.key == choice[0]) return action.run(program);
  return Next::Menu;
}

}  // namespace

print::PrintSettings JobSettings(const Program& program) {
  print::PrintSettings job = program.settings;
  const std::string& device = job.outputDevice;
  // The shift is chosen on a copy at each job, so a change of output device takes effect without
  // touching the stored settings. Output to a file gets no shift.
  job.shift = device == "LPT1"   ? program.lpt1Shift
              : device == "LPT2" ? program.lpt2Shift
                                 : print::PositionShift{};
  return job;
}

char MenuLetterOf(int digit) {
  for (const Action& action : kActions)
    if (digit != 0 && action.digit == digit) return action.key;
  return 0;
}

CommandLineChoice ChooseAddressFile(const std::string& commandLineTail) {
  // Traced for " docs/carloan": the leading blank goes, the directory is "docs/", the name becomes
  // "CARLOAN", and the result is "docs/CARLOAN.ADD" with the message "<<<docs/CARLOAN.ADD".
  size_t start = commandLineTail.find_first_not_of(' ');
  std::string line = start == std::string::npos ? "" : commandLineTail.substr(start);
  if (line.empty()) return {"QUAMO.ADD", ">>>QUAMO.ADD"};
  // The rules of the name apply to the last part of a path; the directories before
  // it are kept as typed, so that the exact spelling is the one looked for first.
  size_t slash = line.rfind('/');
  std::string directory = slash == std::string::npos ? "" : line.substr(0, slash + 1);
  std::string name = Upper(line.substr(directory.size()));
  if (name.empty()) return {directory + "QUAMO.ADD", ">>>" + directory + "QUAMO.ADD"};
  size_t dot = name.find('.');
  if (dot == std::string::npos)
    return {directory + name + ".ADD", "<<<" + directory + name + ".ADD"};
  if (dot >= 1) return {directory + name, ""};
  // The name begins with its dot, as in "docs/.add", so nothing stands before the extension and
  // the default name is used.
  return {directory + "QUAMO.ADD", ""};
}

void ToggleBarcode(RunState& state, std::string& barcode) {
  // With "123455" on, the saved string becomes the off mark and the swap puts it in place, keeping
  // "123455" aside. The next call finds the off mark and just swaps back.
  if (barcode != kBarcodeOff) state.barcodeSaved = kBarcodeOff;
  std::swap(barcode, state.barcodeSaved);
}

void CopiesPrompt(Program& program) {
  screen::Console& con = screen::Con();
  con.Locate(16, 28);
  // Digits only: the number goes into the job's copies command as typed.
  std::string line = screen::InputLine({}, "0123456789");
  program.settings.copies = line.empty() ? "1" : line;
}

void RunQuamo(Program& program, const std::string& commandLineTail) {
  StartUp(program, commandLineTail);
  print::PrintSettings& s = program.settings;
  RunState& state = program.state;
  // The cases fall through, so an earlier entry does all the work of the later ones: Editor edits,
  // resets the count and redraws, while Cycle does nothing and leaves the screen as it is.
  enum class Entry { Editor, Menu, Frame, Cycle } entry = Entry::Editor;
  for (;;) {
    switch (entry) {
      case Entry::Editor:
        runtime::TimerOn(1.0, UpdateClock);
        EditAddresses(program, 1);
        [[fallthrough]];
      case Entry::Menu:
        // Entry through Frame or Cycle skips this, so errors during menu actions add up until the
        // next edit or print.
        state.errorCount = 0;
        [[fallthrough]];
      case Entry::Frame:
        EnvelopeFrame(s);
        [[fallthrough]];
      case Entry::Cycle:
        break;
    }
    // The editor stores a fresh string even while the bar code is switched off; this puts the off
    // mark back and saves the new string for later.
    if (s.barcode != kBarcodeOff && !state.barcodeWanted) ToggleBarcode(state, s.barcode);
    MainMenuScreen(program);
    state.menuChoice = Upper(state.menuChoice);
    switch (Dispatch(program, state.menuChoice)) {
      case Next::Editor:
        entry = Entry::Editor;
        continue;
      case Next::Menu:
        entry = Entry::Cycle;
        continue;
      case Next::Print:
        break;
    }
    EnvelopeFrame(s);
    ReadyToPrintScreen(program);
    if (screen::IsKey(state.menuChoice, screen::ascii::kEsc)) {
      state.menuChoice = "1";
      // Esc in the ready box redraws the envelope over the box but keeps the error count.
      entry = Entry::Frame;
      continue;
    }
    state.menuChoice = "0";
    print::PrintEnvelope(runtime::Files(), JobSettings(program));
    entry = Entry::Menu;
  }
}

}  // namespace quamo::shell
