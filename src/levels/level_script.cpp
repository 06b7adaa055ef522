/*
 * Builds the game's script in code as a flat list of typed items (text, whole or real) and reads
 * it back through ScriptCursor. The list opens with the ending story, one text item per line.
 * Thirty level records follow, each a name and an image file, then entries of a keyword plus
 * operands, closed by "end". LevelScriptItems builds the list once and hands out a span over it.
 * ScriptCursor walks a span one item at a time, converts each item to the type the reader asks
 * for, and sets pastEnd rather than failing once the items run out.
 */
#include "levels/level_script.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// Appends items in script order. The helpers write an entry exactly as the loader
// reads it: keyword, operands, and for cell lists the 255, 255 terminator.
class ScriptBuilder {
 public:
  // The finished list; BuildScript moves it out at the end.
  std::vector<ScriptItem> items;

  // Each appender returns *this so entries chain. Fields of ScriptItem other than the one its type
  // uses keep their defaults.
  ScriptBuilder& Text(std::string s) {
    ScriptItem it;
    it.type = ScriptItemType::Text;
    it.text = std::move(s);
    items.push_back(std::move(it));
    return *this;
  }
  ScriptBuilder& Whole(std::int32_t v) {
    ScriptItem it;
    it.type = ScriptItemType::Whole;
    it.whole = v;
    items.push_back(std::move(it));
    return *this;
  }
  ScriptBuilder& Real(float v) {
    ScriptItem it;
    it.type = ScriptItemType::Real;
    it.real = v;
    items.push_back(std::move(it));
    return *this;
  }

  // The loader treats "time" as an ordinary keyword, so putting it right after the name and image
  // is a convention here, not a requirement.
  ScriptBuilder& Level(const char* name, const char* image, int time) {
    return Text(name).Text(image).Text("time").Whole(time);
  }
  // Operand order must match what the loader reads for a rock: x, y, dx, dy, size.
  ScriptBuilder& Rock(int x, int y, int dx, int dy, int size) {
    return Text("rock").Whole(x).Whole(y).Whole(dx).Whole(dy).Whole(size);
  }
  ScriptBuilder& Bouncer(int x, int y, int speed) {
    return Text("bouncer").Whole(x).Whole(y).Whole(speed);
  }
  ScriptBuilder& Player(int x, int y) { return Text("player").Whole(x).Whole(y); }
  // One text item holding the whole pool; any spaces are kept as characters.
  ScriptBuilder& Bonuses(std::string letters) { return Text("bonuses").Text(std::move(letters)); }
  ScriptBuilder& End() { return Text("end"); }

  // An item whose column is stored as a real (15.5) or as a whole number (7).
  ScriptBuilder& Item(int kind, float col, int row) {
    // The loader reads the column as a real and maps it to x = col*32 - 16, and the row to y =
    // row*16. So column 15.5 gives x 480, and row 18 gives y 288.
    return Text("item").Whole(kind).Real(col).Whole(row);
  }
  // The loader's real read also accepts a whole item, so column 7 gives x = 7*32 - 16 = 208.
  ScriptBuilder& ItemWholeCol(int kind, int col, int row) {
    return Text("item").Whole(kind).Whole(col).Whole(row);
  }

  // A cell list: "blocks", "blocks2", "barrier" or "spikes", pairs col,row.
  ScriptBuilder& Cells(const char* keyword, std::initializer_list<std::pair<int, int>> cells) {
    Text(keyword);
    for (auto [col, row] : cells) Whole(col).Whole(row);
    // The 255, 255 pair is where the loader stops reading cells. A list with no cells is just the
    // keyword and this pair.
    return Whole(255).Whole(255);
  }
  // A cell list along one row: every column of each run [from, to], ascending.
  ScriptBuilder& RowCells(const char* keyword, int row,
                          std::initializer_list<std::pair<int, int>> runs) {
    Text(keyword);
    // Runs are expanded in order. Runs {5,5} and {7,24} on row 6 give columns 5, then 7 through
    // 24, leaving column 6 out. A run with from greater than to adds nothing.
    for (auto [from, to] : runs)
      for (int col = from; col <= to; ++col) Whole(col).Whole(row);
    return Whole(255).Whole(255);
  }
  // A cell list down one column, rows from..to.
  ScriptBuilder& ColumnCells(const char* keyword, int col, int from, int to) {
    Text(keyword);
    // Column 12 with rows 12..19 gives eight pairs, (12,12) through (12,19).
    for (int row = from; row <= to; ++row) Whole(col).Whole(row);
    return Whole(255).Whole(255);
  }
};

// The order of the records is the order the loader searches them. Within a record, entries are
// applied in the order written.
std::vector<ScriptItem> BuildScript() {
  ScriptBuilder s;

  // The ending story, one line per item.
  s.Text("And so it came to pass that Gruvik the mighty")
      .Text("defeated the evil rock menace that was")
      .Text("ravaging the space colonies, and peace was")
      .Text("once again restored to all the corners of")
      .Text("the solar system...")
      .Text("")
      .Text("The people of Earth and the other planets")
      .Text("could breath a sign of relief and rejoice")
      .Text("knowing that if this were to happen again")
      .Text("Gruvik would always be there to save them.")
      .Text("")
      .Text("-= T H E   E N D =-")
      .Text("")
      .Text("")
      .Text("")
      .Text("")
      .Text("")
      .Text("...for now...");

  // The last two characters of the name, "01", give the number the loader compares with the
  // requested level.
  s.Level("level 01", "level-01.png", 60).Rock(480, 80, 3, 3, 1).Bonuses("EEEEGGI").End();

  s.Level("level 02", "level-02.png", 60)
      .Rock(340, 120, 4, 4, 2)
      .Rock(620, 120, -4, 4, 2)
      .Bonuses("BBBEEGGI")
      .End();

  s.Level("level 03", "level-03.png", 45).Rock(480, 160, 3, 3, 1).Bonuses("FEGGGGI").End();

  s.Level("level 04", "level-04.png", 60)
      .Rock(220, 100, 3, 3, 2)
      .Rock(730, 100, -3, 3, 3)
      .Rock(380, 110, 2, 2, 4)
      .Rock(550, 100, -2, 2, 4)
      .Rock(440, 90, 2, 3, 4)
      .Rock(880, 120, -3, 3, 2)
      .Rock(100, 80, 4, -3, 2)
      .Bonuses("AAAFEEGGGG")
      .End();

  // A record may reuse another level's image file.
  s.Level("level 05", "level-01.png", 60)
      .Rock(100, 100, 3, 3, 1)
      .Rock(860, 380, -3, -3, 1)
      .Bonuses("EEGGGGGJJGGGGG")
      .End();

  s.Level("level 06", "level-01.png", 60)
      .Cells("blocks", {{17, 6}, {19, 9}, {18, 13}, {17, 19}, {19, 22}})
      .Cells("blocks", {{23, 11}, {22, 18}, {21, 14}, {25, 15}, {28, 12}})
      .Cells("blocks", {{14, 6}, {12, 9}, {13, 13}, {14, 19}, {12, 22}})
      .Cells("blocks", {{3, 12}, {6, 15}, {10, 14}, {9, 18}, {8, 11}})
      .Bonuses("DDDEHLGGGGGG")
      .Rock(100, 70, 4, -3, 2)
      .Rock(860, 70, -4, -3, 2)
      .Rock(100, 390, 3, -4, 2)
      .Rock(860, 390, -3, -4, 2)
      .End();

  s.Level("level 07", "level-06.png", 60)
      .Rock(150, 250, 2, 4, 1)
      .Rock(340, 200, 2, 3, 2)
      .Rock(620, 300, -2, -3, 2)
      .Rock(880, 150, -2, -4, 2)
      .Bonuses("AGGGGGGGGGGGGGGG")
      .End();

  s.Level("level 08", "level-07.png", 60)
      .Rock(480, 250, 3, 4, 1)
      .Bonuses("DDFNGGGGG")
      .Bouncer(50, 440, 4)
      .Bouncer(910, 400, -4)
      .End();

  s.Level("level 09", "level-01.png", 60)
      .RowCells("blocks", 11, {{12, 19}})
      .RowCells("blocks", 20, {{12, 19}})
      .ColumnCells("blocks", 12, 12, 19)
      .ColumnCells("blocks", 19, 12, 19)
      .Cells("blocks2", {{17, 13}, {16, 13}, {15, 13}, {14, 13}})
      .Cells("blocks2", {{17, 18}, {16, 18}, {15, 18}, {14, 18}})
      .Cells("blocks2", {{17, 14}, {17, 15}, {17, 16}, {17, 17}})
      .Cells("blocks2", {{14, 14}, {14, 15}, {14, 16}, {14, 17}})
      .Bonuses("GHGGGJKBBBFGGGGGHGJGGG")
      .Bouncer(100, 430, 4)
      .Rock(90, 100, 4, 1, 1)
      .Rock(170, 120, 4, 1, 1)
      .Rock(250, 140, 4, 1, 1)
      .End();

  s.Level("level 10", "level-08.png", 60)
      .Rock(250, 120, 4, 4, 1)
      .Rock(710, 120, -4, 4, 1)
      .Bonuses("DDMGGHIIJGGGGGG")
      .Bouncer(910, 360, -4)
      .End();

  s.Level("level 11", "level-01.png", 85)
      .Rock(250, 100, 4, 4, 1)
      .Rock(475, 240, 4, 4, 1)
      .Rock(700, 380, 4, 4, 1)
      .Bonuses("AAAGGJGHAGNIGGHGGGGGG")
      .Bouncer(910, 420, -6)
      .End();

  s.Level("level 12", "level-01.png", 30);
  // Fourteen rocks on a diagonal: x from 80 to 340 in steps of 20, y from 88 to 114 in steps of 2,
  // each with dx 6, dy 2 and size 3.
  for (int i = 0; i < 14; ++i) s.Rock(80 + 20 * i, 88 + 2 * i, 6, 2, 3);
  s.Bonuses("NEEEEEEEGGGGGGGGGGGGG").End();

  s.Level("level 13", "level-09.png", 75)
      .Rock(80, 120, -2, 2, 3)
      .Rock(180, 120, 2, 2, 3)
      .Rock(230, 250, 2, 2, 3)
      .Rock(80, 220, 2, 2, 3)
      .Rock(280, 80, 2, 2, 3)
      .Rock(330, 210, 2, 2, 3)
      .Rock(880, 120, 2, 2, 3)
      .Rock(780, 120, -2, 2, 3)
      .Rock(730, 250, -2, 2, 3)
      .Rock(880, 220, -2, 2, 3)
      .Rock(680, 80, -2, 2, 3)
      .Rock(630, 210, -2, 2, 3)
      .Bonuses("EEBBGGGGGGGGGG")
      .Cells("blocks", {{15, 20}, {16, 20}})
      .Item(12, 15.5f, 18)
      .Cells("spikes", {{3, 27}, {4, 28}, {28, 27}, {27, 28}})
      .End();

  s.Level("level 14", "level-10.png", 60)
      .Rock(400, 50, 3, 1, 4)
      .Rock(528, 50, -3, 1, 4)
      .Rock(595, 50, 3, 1, 4)
      .Rock(720, 50, -3, 1, 4)
      .Rock(785, 50, 3, 1, 4)
      .Rock(912, 50, -3, 1, 4)
      .Rock(260, 260, -3, -3, 2)
      .Rock(100, 100, 3, 3, 2)
      .Bonuses("LKGGGG")
      .End();

  s.Level("level 15", "level-11.png", 60)
      .Player(480, 302)
      .Rock(480, 180, 0, -1, 2)
      .Rock(130, 180, 3, 2, 1)
      .Rock(830, 180, -3, 2, 1)
      .Bonuses("AAAHHHIIIEGGGGGGG")
      .RowCells("spikes", 29, {{2, 11}})
      .RowCells("spikes", 29, {{12, 21}})
      .RowCells("spikes", 29, {{22, 29}})
      .Bouncer(60, 290, 3)
      .End();

  s.Level("level 16", "level-01.png", 45)
      .Rock(480, 240, 4, -2, 2)
      .Rock(480, 240, 4, 2, 2)
      .Rock(480, 240, -4, 2, 2)
      .Rock(480, 240, -4, -2, 2)
      .Rock(480, 240, 2, 4, 2)
      .Rock(480, 240, 2, -4, 2)
      .Rock(480, 240, -2, 4, 2)
      .Rock(480, 240, -2, -4, 2)
      .Bonuses("BBEE GGG GGG GGGGG GG GG BGG")
      .End();

  s.Level("level 17", "level-12.png", 75)
      .Rock(480, 190, 4, 1, 2)
      .Rock(480, 190, -4, 1, 2)
      .Rock(400, 270, -3, -3, 3)
      .Rock(560, 270, 3, -3, 3)
      .Rock(120, 90, 2, 2, 2)
      .Rock(840, 90, -2, 2, 2)
      .Bonuses("DDKKLLGGGG GGG")
      .End();

  s.Level("level 18", "level-13.png", 75)
      .Player(480, 96)
      .Rock(310, 240, -3, -3, 1)
      .Rock(660, 240, 3, -3, 1)
      .Cells("blocks", {{15, 8}, {16, 8}, {10, 10}, {10, 20}, {21, 10}, {21, 20}})
      .Bonuses("AAGEEFKKLLGGGGH")
      .Bouncer(60, 420, 3)
      .End();

  s.Level("level 19", "level-14.png", 75)
      .Player(480, 430)
      .Item(1, 15.5f, 23)
      .Rock(480, 95, -2, -2, 3)
      .Rock(480, 95, 2, -2, 3)
      .Rock(480, 95, -2, 2, 3)
      .Rock(480, 95, 2, 2, 3)
      .Rock(330, 95, -2, 2, 2)
      .Rock(630, 95, 2, 2, 2)
      .Rock(180, 95, -2, -2, 1)
      .Rock(780, 95, 2, -2, 1)
      .Bonuses("EENGGGGGHHGGGGGI    GGGG")
      .Cells("blocks", {{3, 12}, {6, 12}, {9, 12}, {12, 12}, {15, 12}, {18, 12}, {21, 12}, {24, 12}, {27, 12}})
      .Cells("blocks", {{4, 15}, {7, 15}, {10, 15}, {13, 15}, {16, 15}, {19, 15}, {22, 15}, {25, 15}, {28, 15}})
      .Cells("blocks", {{5, 18}, {8, 18}, {11, 18}, {14, 18}, {17, 18}, {20, 18}, {23, 18}, {26, 18}, {29, 18}})
      // 21,21 appears twice: both blocks are made on the same cell.
      .Cells("blocks", {{3, 21}, {6, 21}, {9, 21}, {21, 21}, {15, 21}, {18, 21}, {21, 21}, {24, 21}, {27, 21}})
      .End();

  s.Level("level 20", "level-15.png", 75)
      .Rock(340, 155, -2, 2, 1)
      .Rock(620, 155, 2, 2, 1)
      .Bonuses("FGGGJKLKLGGIMGG")
      .Bouncer(380, 420, -3)
      .Bouncer(580, 420, 3)
      .Bouncer(80, 300, 3)
      .Bouncer(880, 200, -3)
      .End();

  s.Level("level 21", "level-16.png", 105)
      .Player(480, 222)
      .Rock(220, 340, -2, 2, 1)
      .Rock(740, 340, 2, 2, 1)
      .Bouncer(80, 350, 4)
      .Bouncer(880, 350, -4)
      .Cells("spikes", {{12, 28}, {19, 28}})
      .Cells("blocks", {{15, 4}, {16, 4}})
      .Cells("blocks2", {{2, 14}, {4, 14}, {6, 14}, {8, 14}})
      .Cells("blocks2", {{29, 14}, {27, 14}, {25, 14}, {23, 14}})
      .Bonuses("GGGGGGGGGGGGGG")
      .Item(7, 15.5f, 2)
      .End();

  s.Level("level 22", "level-17.png", 90)
      .Rock(80, 350, 2, -2, 2)
      .Rock(80, 350, 2, 2, 2)
      .Rock(880, 350, -2, -2, 2)
      .Rock(880, 350, -2, 2, 2)
      .Rock(480, 50, 4, 2, 4)
      .Rock(480, 50, 4, -2, 4)
      .Rock(480, 50, -4, 2, 4)
      .Rock(480, 50, -4, -2, 4)
      .Bonuses(" ")
      .ItemWholeCol(9, 7, 9)
      .ItemWholeCol(8, 9, 8)
      .ItemWholeCol(13, 13, 11)
      .ItemWholeCol(12, 16, 7)
      .ItemWholeCol(7, 19, 12)
      .ItemWholeCol(6, 23, 9)
      .Cells("barrier", {{6, 2}, {6, 3}, {6, 4}, {6, 5}, {25, 2}, {25, 3}, {25, 4}, {25, 5}})
      .RowCells("blocks", 6, {{5, 5}, {7, 24}, {26, 26}})
      .RowCells("blocks", 7, {{4, 15}, {17, 27}})
      .RowCells("blocks", 8, {{4, 8}, {10, 15}, {17, 27}})
      .RowCells("blocks", 9, {{4, 6}, {8, 8}, {10, 22}, {24, 27}})
      .RowCells("blocks", 10, {{4, 6}, {8, 22}, {24, 27}})
      .RowCells("blocks", 11, {{4, 12}, {14, 27}})
      .RowCells("blocks", 12, {{4, 12}, {14, 18}, {20, 27}})
      .RowCells("blocks", 13, {{4, 18}, {20, 27}})
      .RowCells("blocks", 14, {{4, 27}})
      .RowCells("blocks", 15, {{5, 26}})
      .End();

  s.Level("level 23", "level-18.png", 95)
      .Player(480, 302)
      .Item(0, 15.5f, 3)
      .Rock(400, 140, -2, -2, 1)
      .Rock(560, 140, 2, -2, 1)
      .Rock(140, 390, -3, -4, 2)
      .Rock(820, 390, 3, -4, 2)
      .Bouncer(80, 260, 3)
      .RowCells("spikes", 29, {{2, 11}})
      .RowCells("spikes", 29, {{12, 21}})
      .RowCells("spikes", 29, {{22, 29}})
      .Bonuses("GGGGGLJGGLGGE GG G F")
      .End();

  s.Level("level 24", "level-19.png", 90)
      .Rock(480, 120, 2, 2, 1)
      .Rock(100, 320, 3, 3, 2)
      .Rock(860, 320, -3, 3, 2)
      .Text("teleport").Real(15.5f).Whole(14).Real(15.5f).Whole(21)
      .Bouncer(340, 320, -3)
      .Bouncer(620, 430, 3)
      .ColumnCells("barrier", 6, 3, 14)
      .ColumnCells("barrier", 25, 3, 14)
      .Bonuses(" EEFGGGLGJGGG")
      .End();

  s.Level("level 25", "level-01.png", 95)
      .Player(480, 336)
      .Rock(450, 130, -2, -3, 3)
      .Rock(350, 230, -2, -3, 3)
      .Rock(700, 150, -2, 3, 3)
      .Rock(80, 280, 2, -3, 3)
      .Rock(180, 190, 1, 2, 2)
      .Rock(640, 250, 1, -2, 2)
      .Rock(850, 290, -1, -2, 2)
      .Rock(120, 230, -3, -3, 4)
      .Rock(820, 230, 3, -3, 4)
      .RowCells("blocks", 23, {{2, 29}})
      .Cells("blocks", {{3, 4}, {8, 4}, {13, 4}, {18, 4}, {23, 4}, {28, 4}})
      .ItemWholeCol(12, 3, 2)
      .ItemWholeCol(6, 8, 2)
      .ItemWholeCol(12, 13, 2)
      .ItemWholeCol(12, 18, 2)
      .ItemWholeCol(4, 23, 2)
      .ItemWholeCol(12, 28, 2)
      .Bonuses(std::string(24, ' ') + "GG ")
      .RowCells("spikes", 28, {{2, 11}})
      .RowCells("spikes", 28, {{12, 21}})
      .RowCells("spikes", 28, {{22, 29}})
      .End();

  s.Level("level 26", "level-20.png", 90)
      .Bouncer(480, 200, 3)
      .Rock(400, 240, -2, -2, 3)
      .Rock(560, 240, 2, -2, 3)
      .Rock(180, 160, 2, -3, 2)
      .Rock(162, 250, 2, -3, 2)
      .Rock(144, 340, 2, -3, 2)
      .Rock(780, 160, -2, -3, 2)
      .Rock(798, 250, -2, -3, 2)
      .Rock(814, 340, -2, -3, 2)
      .Bonuses("GGGGBGBHEEEHGGGGG   ")
      .End();

  s.Level("level 27", "level-21.png", 105)
      .Item(13, 7.5f, 7)
      .Item(8, 23.5f, 7)
      .Rock(440, 240, -4, -4, 1)
      .Rock(480, 280, -4, 4, 1)
      .Rock(520, 240, 4, 4, 1)
      .Rock(480, 200, 4, -4, 1)
      .Bonuses("GGGBGHJGGGGGEEEEGGFGGJFGGG  ")
      .End();

  s.Level("level 28", "level-22.png", 90)
      .Player(480, 318)
      .Text("teleport").Real(15.5f).Whole(10).Real(15.5f).Whole(28)
      .Rock(280, 180, 3, 2, 1)
      .Rock(680, 180, -3, 2, 1)
      .Rock(140, 130, 3, 3, 1)
      .Rock(820, 130, -3, 3, 1)
      .Bonuses("GGGBGGGHFFGIGEELGGGKGG      ")
      .End();

  s.Level("level 29", "level-23.png", 60)
      .Rock(480, 180, 3, 3, 1)
      .Rock(140, 320, 2, 2, 2)
      .Rock(820, 320, -2, 2, 2)
      .Bouncer(380, 310, -2)
      .Bouncer(580, 310, 2)
      .Bouncer(80, 410, 3)
      .Bouncer(880, 410, -3)
      .Bonuses("GGGGHGEBBGGGG  ")
      .End();

  s.Level("level 30", "level-01.png", 60)
      .Rock(200, 120, 4, 5, 1)
      .Rock(200, 360, 3, -4, 1)
      .Rock(760, 120, -3, 4, 1)
      .Rock(760, 360, -4, -5, 1)
      .Bonuses("GGGGGGGGFFJIFGGKBEEEAGGGEGJC")
      .End();

  // The vector is moved out, since the builder is discarded right after.
  return std::move(s.items);
}

}  // namespace

std::span<const ScriptItem> LevelScriptItems() {
  // A function-local static, built on the first call with thread-safe initialisation and kept for
  // the rest of the program, so the returned span stays valid.
  static const std::vector<ScriptItem> items = BuildScript();
  return items;
}

const ScriptItem* ScriptCursor::Next() {
  // pos_ never moves past the end. Every read there returns null, and nothing in these methods
  // clears pastEnd again, so a reader looping until pastEnd stops.
  if (pos_ >= items_.size()) {
    pastEnd = true;
    return nullptr;
  }
  return &items_[pos_++];
}

std::string ScriptCursor::ReadText() {
  const ScriptItem* it = Next();
  // Past the end the result is empty text, the same as a real empty item; only pastEnd tells the
  // two apart.
  if (!it) return {};
  switch (it->type) {
    case ScriptItemType::Text:
      return it->text;
    case ScriptItemType::Whole:
      return std::to_string(it->whole);
    case ScriptItemType::Real: {
      char buf[32];
      // %g keeps six significant digits: 15.5 gives "15.5", and 1234567 gives "1.23457e+06".
      std::snprintf(buf, sizeof buf, "%g", static_cast<double>(it->real));
      return buf;
    }
  }
  // Reached only for a type value outside the listed enumerators.
  return {};
}

std::int32_t ScriptCursor::ReadWhole() {
  const ScriptItem* it = Next();
  if (!it) return 0;
  switch (it->type) {
    case ScriptItemType::Whole:
      return it->whole;
    case ScriptItemType::Real:
      // Truncates toward zero: 15.5 gives 15 and -2.7 gives -2.
      return static_cast<std::int32_t>(std::trunc(it->real));
    case ScriptItemType::Text:
      // Uses the leading digits, so "12abc" gives 12. Text with no leading number, such as a
      // keyword, gives 0, as the end of the items does.
      return static_cast<std::int32_t>(std::strtol(it->text.c_str(), nullptr, 10));
  }
  return 0;
}

float ScriptCursor::ReadReal() {
  const ScriptItem* it = Next();
  if (!it) return 0.0f;
  switch (it->type) {
    case ScriptItemType::Real:
      return it->real;
    case ScriptItemType::Whole:
      // A whole 7 becomes 7.0f, which is how a whole-number item column still works.
      return static_cast<float>(it->whole);
    case ScriptItemType::Text:
      // Text with no leading number gives 0.0f, as the end of the items does.
      return std::strtof(it->text.c_str(), nullptr);
  }
  return 0.0f;
}
