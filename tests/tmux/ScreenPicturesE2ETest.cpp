// The pictures of the manual are the program's screens as they are: drawn afresh they
// match the committed ones, and the editor shows the mode the program starts in.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "support/TestSession.h"

namespace quamo::test {
namespace {

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The characters of a row (from 1) of a picture, by column.
std::string RowText(const std::string& svg, int row, int column, int length) {
  constexpr int kW = 9, kH = 18;
  std::map<int, std::string> cells;
  std::regex text("<text x=\"([0-9]+)\" y=\"" + std::to_string(row * kH - 4) +
                  "\"[^>]*>([^<]*)</text>");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator();
       ++it)
    cells[std::stoi((*it)[1]) / kW + 1] = (*it)[2];
  std::string out;
  for (int c = column; c < column + length; ++c) out += cells.count(c) ? cells[c] : " ";
  return out;
}

TEST(ScreenPictures, ShowTheRealStartState) {
  TempDir out;
  std::string command = std::string("'") + RENDER_SCREENS + "' '" + out.path().string() + "'";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::filesystem::path docs = std::filesystem::path(QUAMO_SOURCE_DIR) / "docs";
  for (const char* name : {"editor.svg", "menu.svg"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(out.Read(name) == ReadText(docs / name)) << "stale: run build/render_screens docs";
  }
  // The editor starts in overtype: its label on the envelope's lower edge.
  EXPECT_EQ(RowText(ReadText(docs / "editor.svg"), 20, 20, 6), "═OVER═");
}

}  // namespace
}  // namespace quamo::test
