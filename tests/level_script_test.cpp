/*
 * Checks the embedded level script item by item: a run of text items holding the ending story,
 * then thirty level records, each made of a "level NN" name, an image file, "time" with a whole
 * number, its entries, and an "end" item. kLevels states each record in a compact designer
 * notation. SplitEntries and ExpandEntry turn that notation into the exact ScriptItem sequence the
 * record should hold, and Describe renders items so that two sequences can be compared and any
 * mismatch printed readably. The remaining tests walk the records with a ScriptCursor and check
 * how it reads one item type as another and what it returns once past the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "levels/level_script.h"

namespace {

// The thirty records written the way a designer reads them: entries separated by
// ';', cell lists as col,row pairs where "a,b .. c,d" is a run along a row or down a
// column, numbers with a '.' stored as reals. Bonus letters are quoted, with their
// length alongside so blanks are counted twice over.
struct ExpectedLevel {
  // The image name, expected as the record's second item.
  const char* image;
  // The value stored as a whole right after the "time" item.
  int time;
  // Entries in designer notation, split on ';' by SplitEntries and expanded by ExpandEntry.
  const char* entries;
  // Stored as one text item after "bonuses", with its blanks kept as they stand.
  const char* bonuses;
  // Checked against the literal's own length, so a blank lost or added in editing fails the test
  // before any item is compared.
  std::size_t bonusLength;
};

// Indexed by record number minus one. Image files repeat, and a record's number need not match its
// image's number: record 19, for instance, uses level-14.png.
const ExpectedLevel kLevels[30] = {
    {"level-01.png", 60, "rock 480 80 3 3 1; bonuses", "EEEEGGI", 7},
    {"level-02.png", 60, "rock 340 120 4 4 2; rock 620 120 -4 4 2; bonuses", "BBBEEGGI", 8},
    {"level-03.png", 45, "rock 480 160 3 3 1; bonuses", "FEGGGGI", 7},
    {"level-04.png", 60,
     "rock 220 100 3 3 2; rock 730 100 -3 3 3; rock 380 110 2 2 4; rock 550 100 -2 2 4; "
     "rock 440 90 2 3 4; rock 880 120 -3 3 2; rock 100 80 4 -3 2; bonuses",
     "AAAFEEGGGG", 10},
    {"level-01.png", 60, "rock 100 100 3 3 1; rock 860 380 -3 -3 1; bonuses", "EEGGGGGJJGGGGG", 14},
    {"level-01.png", 60,
     "blocks 17,6 19,9 18,13 17,19 19,22; blocks 23,11 22,18 21,14 25,15 28,12; "
     "blocks 14,6 12,9 13,13 14,19 12,22; blocks 3,12 6,15 10,14 9,18 8,11; bonuses; "
     "rock 100 70 4 -3 2; rock 860 70 -4 -3 2; rock 100 390 3 -4 2; rock 860 390 -3 -4 2",
     "DDDEHLGGGGGG", 12},
    {"level-06.png", 60,
     "rock 150 250 2 4 1; rock 340 200 2 3 2; rock 620 300 -2 -3 2; rock 880 150 -2 -4 2; bonuses",
     "AGGGGGGGGGGGGGGG", 16},
    {"level-07.png", 60, "rock 480 250 3 4 1; bonuses; bouncer 50 440 4; bouncer 910 400 -4",
     "DDFNGGGGG", 9},
    {"level-01.png", 60,
     "blocks 12,11 .. 19,11; blocks 12,20 .. 19,20; blocks 12,12 .. 12,19; blocks 19,12 .. 19,19; "
     "blocks2 17,13 16,13 15,13 14,13; blocks2 17,18 16,18 15,18 14,18; "
     "blocks2 17,14 17,15 17,16 17,17; blocks2 14,14 14,15 14,16 14,17; bonuses; "
     "bouncer 100 430 4; rock 90 100 4 1 1; rock 170 120 4 1 1; rock 250 140 4 1 1",
     "GHGGGJKBBBFGGGGGHGJGGG", 22},
    {"level-08.png", 60, "rock 250 120 4 4 1; rock 710 120 -4 4 1; bonuses; bouncer 910 360 -4",
     "DDMGGHIIJGGGGGG", 15},
    {"level-01.png", 85,
     "rock 250 100 4 4 1; rock 475 240 4 4 1; rock 700 380 4 4 1; bonuses; bouncer 910 420 -6",
     "AAAGGJGHAGNIGGHGGGGGG", 21},
    {"level-01.png", 30,
     "rock 80 88 6 2 3; rock 100 90 6 2 3; rock 120 92 6 2 3; rock 140 94 6 2 3; "
     "rock 160 96 6 2 3; rock 180 98 6 2 3; rock 200 100 6 2 3; rock 220 102 6 2 3; "
     "rock 240 104 6 2 3; rock 260 106 6 2 3; rock 280 108 6 2 3; rock 300 110 6 2 3; "
     "rock 320 112 6 2 3; rock 340 114 6 2 3; bonuses",
     "NEEEEEEEGGGGGGGGGGGGG", 21},
    {"level-09.png", 75,
     "rock 80 120 -2 2 3; rock 180 120 2 2 3; rock 230 250 2 2 3; rock 80 220 2 2 3; "
     "rock 280 80 2 2 3; rock 330 210 2 2 3; rock 880 120 2 2 3; rock 780 120 -2 2 3; "
     "rock 730 250 -2 2 3; rock 880 220 -2 2 3; rock 680 80 -2 2 3; rock 630 210 -2 2 3; "
     "bonuses; blocks 15,20 16,20; item 12 15.5 18; spikes 3,27 4,28 28,27 27,28",
     "EEBBGGGGGGGGGG", 14},
    {"level-10.png", 60,
     "rock 400 50 3 1 4; rock 528 50 -3 1 4; rock 595 50 3 1 4; rock 720 50 -3 1 4; "
     "rock 785 50 3 1 4; rock 912 50 -3 1 4; rock 260 260 -3 -3 2; rock 100 100 3 3 2; bonuses",
     "LKGGGG", 6},
    {"level-11.png", 60,
     "player 480 302; rock 480 180 0 -1 2; rock 130 180 3 2 1; rock 830 180 -3 2 1; bonuses; "
     "spikes 2,29 .. 11,29; spikes 12,29 .. 21,29; spikes 22,29 .. 29,29; bouncer 60 290 3",
     "AAAHHHIIIEGGGGGGG", 17},
    {"level-01.png", 45,
     "rock 480 240 4 -2 2; rock 480 240 4 2 2; rock 480 240 -4 2 2; rock 480 240 -4 -2 2; "
     "rock 480 240 2 4 2; rock 480 240 2 -4 2; rock 480 240 -2 4 2; rock 480 240 -2 -4 2; bonuses",
     "BBEE GGG GGG GGGGG GG GG BGG", 28},
    {"level-12.png", 75,
     "rock 480 190 4 1 2; rock 480 190 -4 1 2; rock 400 270 -3 -3 3; rock 560 270 3 -3 3; "
     "rock 120 90 2 2 2; rock 840 90 -2 2 2; bonuses",
     "DDKKLLGGGG GGG", 14},
    {"level-13.png", 75,
     "player 480 96; rock 310 240 -3 -3 1; rock 660 240 3 -3 1; "
     "blocks 15,8 16,8 10,10 10,20 21,10 21,20; bonuses; bouncer 60 420 3",
     "AAGEEFKKLLGGGGH", 15},
    {"level-14.png", 75,
     "player 480 430; item 1 15.5 23; rock 480 95 -2 -2 3; rock 480 95 2 -2 3; "
     "rock 480 95 -2 2 3; rock 480 95 2 2 3; rock 330 95 -2 2 2; rock 630 95 2 2 2; "
     "rock 180 95 -2 -2 1; rock 780 95 2 -2 1; bonuses; "
     "blocks 3,12 6,12 9,12 12,12 15,12 18,12 21,12 24,12 27,12; "
     "blocks 4,15 7,15 10,15 13,15 16,15 19,15 22,15 25,15 28,15; "
     "blocks 5,18 8,18 11,18 14,18 17,18 20,18 23,18 26,18 29,18; "
     "blocks 3,21 6,21 9,21 21,21 15,21 18,21 21,21 24,21 27,21",
     "EENGGGGGHHGGGGGI    GGGG", 24},
    {"level-15.png", 75,
     "rock 340 155 -2 2 1; rock 620 155 2 2 1; bonuses; bouncer 380 420 -3; "
     "bouncer 580 420 3; bouncer 80 300 3; bouncer 880 200 -3",
     "FGGGJKLKLGGIMGG", 15},
    {"level-16.png", 105,
     "player 480 222; rock 220 340 -2 2 1; rock 740 340 2 2 1; bouncer 80 350 4; "
     "bouncer 880 350 -4; spikes 12,28 19,28; blocks 15,4 16,4; blocks2 2,14 4,14 6,14 8,14; "
     "blocks2 29,14 27,14 25,14 23,14; bonuses; item 7 15.5 2",
     "GGGGGGGGGGGGGG", 14},
    {"level-17.png", 90,
     "rock 80 350 2 -2 2; rock 80 350 2 2 2; rock 880 350 -2 -2 2; rock 880 350 -2 2 2; "
     "rock 480 50 4 2 4; rock 480 50 4 -2 4; rock 480 50 -4 2 4; rock 480 50 -4 -2 4; bonuses; "
     "item 9 7 9; item 8 9 8; item 13 13 11; item 12 16 7; item 7 19 12; item 6 23 9; "
     "barrier 6,2 6,3 6,4 6,5 25,2 25,3 25,4 25,5; "
     "blocks 5,6 7,6 .. 24,6 26,6; blocks 4,7 .. 15,7 17,7 .. 27,7; "
     "blocks 4,8 .. 8,8 10,8 .. 15,8 17,8 .. 27,8; blocks 4,9 .. 6,9 8,9 10,9 .. 22,9 24,9 .. 27,9; "
     "blocks 4,10 .. 6,10 8,10 .. 22,10 24,10 .. 27,10; blocks 4,11 .. 12,11 14,11 .. 27,11; "
     "blocks 4,12 .. 12,12 14,12 .. 18,12 20,12 .. 27,12; blocks 4,13 .. 18,13 20,13 .. 27,13; "
     "blocks 4,14 .. 27,14; blocks 5,15 .. 26,15",
     " ", 1},
    {"level-18.png", 95,
     "player 480 302; item 0 15.5 3; rock 400 140 -2 -2 1; rock 560 140 2 -2 1; "
     "rock 140 390 -3 -4 2; rock 820 390 3 -4 2; bouncer 80 260 3; spikes 2,29 .. 11,29; "
     "spikes 12,29 .. 21,29; spikes 22,29 .. 29,29; bonuses",
     "GGGGGLJGGLGGE GG G F", 20},
    {"level-19.png", 90,
     "rock 480 120 2 2 1; rock 100 320 3 3 2; rock 860 320 -3 3 2; teleport 15.5 14 15.5 21; "
     "bouncer 340 320 -3; bouncer 620 430 3; barrier 6,3 .. 6,14; barrier 25,3 .. 25,14; bonuses",
     " EEFGGGLGJGGG", 13},
    {"level-01.png", 95,
     "player 480 336; rock 450 130 -2 -3 3; rock 350 230 -2 -3 3; rock 700 150 -2 3 3; "
     "rock 80 280 2 -3 3; rock 180 190 1 2 2; rock 640 250 1 -2 2; rock 850 290 -1 -2 2; "
     "rock 120 230 -3 -3 4; rock 820 230 3 -3 4; blocks 2,23 .. 29,23; "
     "blocks 3,4 8,4 13,4 18,4 23,4 28,4; item 12 3 2; item 6 8 2; item 12 13 2; item 12 18 2; "
     "item 4 23 2; item 12 28 2; bonuses; spikes 2,28 .. 11,28; spikes 12,28 .. 21,28; "
     "spikes 22,28 .. 29,28",
     "                        GG ", 27},
    {"level-20.png", 90,
     "bouncer 480 200 3; rock 400 240 -2 -2 3; rock 560 240 2 -2 3; rock 180 160 2 -3 2; "
     "rock 162 250 2 -3 2; rock 144 340 2 -3 2; rock 780 160 -2 -3 2; rock 798 250 -2 -3 2; "
     "rock 814 340 -2 -3 2; bonuses",
     "GGGGBGBHEEEHGGGGG   ", 20},
    {"level-21.png", 105,
     "item 13 7.5 7; item 8 23.5 7; rock 440 240 -4 -4 1; rock 480 280 -4 4 1; "
     "rock 520 240 4 4 1; rock 480 200 4 -4 1; bonuses",
     "GGGBGHJGGGGGEEEEGGFGGJFGGG  ", 28},
    {"level-22.png", 90,
     "player 480 318; teleport 15.5 10 15.5 28; rock 280 180 3 2 1; rock 680 180 -3 2 1; "
     "rock 140 130 3 3 1; rock 820 130 -3 3 1; bonuses",
     "GGGBGGGHFFGIGEELGGGKGG      ", 28},
    {"level-23.png", 60,
     "rock 480 180 3 3 1; rock 140 320 2 2 2; rock 820 320 -2 2 2; bouncer 380 310 -2; "
     "bouncer 580 310 2; bouncer 80 410 3; bouncer 880 410 -3; bonuses",
     "GGGGHGEBBGGGG  ", 15},
    {"level-01.png", 60,
     "rock 200 120 4 5 1; rock 200 360 3 -4 1; rock 760 120 -3 4 1; rock 760 360 -4 -5 1; bonuses",
     "GGGGGGGGFFJIFGGKBEEEAGGGEGJC", 28},
};

// Expands one designer-notation entry into the items the script stores.
std::vector<ScriptItem> ExpandEntry(const std::string& entry, const ExpectedLevel& level) {
  // The first word is the keyword and becomes a text item; the keyword then decides how the
  // remaining words turn into items.
  std::istringstream in(entry);
  std::string keyword;
  in >> keyword;
  std::vector<ScriptItem> out;
  // The type is left at its default, so this relies on a default-constructed ScriptItem being
  // text.
  auto text = [&](std::string s) {
    ScriptItem it;
    it.text = std::move(s);
    out.push_back(it);
  };
  auto number = [&](const std::string& s) {
    ScriptItem it;
    // A '.' anywhere makes the word a real, so "15.5" becomes real 15.5 while "7" and "480" become
    // wholes, matching how the script types its operands.
    if (s.find('.') != std::string::npos) {
      it.type = ScriptItemType::Real;
      it.real = std::strtof(s.c_str(), nullptr);
    } else {
      it.type = ScriptItemType::Whole;
      it.whole = std::atoi(s.c_str());
    }
    out.push_back(it);
  };
  text(keyword);
  // The bonus letters follow as a single text item, and this entry takes no 255 end pair.
  if (keyword == "bonuses") {
    text(level.bonuses);
    return out;
  }
  // Only these four keywords take col,row cell lists; every other entry is a flat list of numbers.
  const bool cells = keyword == "blocks" || keyword == "blocks2" || keyword == "barrier" ||
                     keyword == "spikes";
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (!cells) {
    for (const auto& w : words) number(w);
    return out;
  }
  auto pair = [](const std::string& w) {
    auto comma = w.find(',');
    return std::pair<int, int>(std::atoi(w.substr(0, comma).c_str()),
                               std::atoi(w.substr(comma + 1).c_str()));
  };
  // Holds the previous pair, so that a ".." run can start one step past it; the run's own end pair
  // is emitted inside the loops below.
  std::pair<int, int> last{0, 0};
  for (std::size_t i = 0; i < words.size(); ++i) {
    // In "12,11 .. 19,11" both ends share row 11, so the first loop adds 13,11 through 19,11 after
    // the explicit 12,11, eight pairs in all. Ends sharing a column run the second loop instead,
    // and ends sharing neither add nothing, not even the end pair.
    if (words[i] == "..") {
      auto to = pair(words[++i]);
      for (int c = last.first + 1; c <= to.first && last.second == to.second; ++c)
        number(std::to_string(c)), number(std::to_string(to.second));
      for (int r = last.second + 1; r <= to.second && last.first == to.first; ++r)
        number(std::to_string(to.first)), number(std::to_string(r));
      last = to;
      continue;
    }
    last = pair(words[i]);
    number(std::to_string(last.first));
    number(std::to_string(last.second));
  }
  // Every cell list closes with the 255,255 pair, stored as two wholes.
  number("255");
  number("255");
  return out;
}

// Splits on ';' and drops the spaces that lead each part, so "rock 1; bonuses" yields "rock 1" and
// "bonuses".
std::vector<std::string> SplitEntries(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    auto semi = s.find(';', start);
    std::string part = s.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    auto b = part.find_first_not_of(' ');
    out.push_back(part.substr(b));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return out;
}

// Includes the type in the text so that a whole and a real of equal value differ. Reals go through
// to_string at six decimals, so 15.5 shows as "real 15.500000" and reals equal to six places
// compare equal.
std::string Describe(const ScriptItem& it) {
  switch (it.type) {
    case ScriptItemType::Text:
      return "text \"" + it.text + "\"";
    case ScriptItemType::Whole:
      return "whole " + std::to_string(it.whole);
    case ScriptItemType::Real:
      return "real " + std::to_string(it.real);
  }
  return {};
}

// A default-constructed cursor reads the built-in script from its first item, and Seek jumps to an
// absolute item index.
TEST(LevelScript, EndingStoryIsTheFirstEighteenTextItems) {
  auto items = LevelScriptItems();
  // Guarantees that every index used below, up to the start of the level section, lies inside the
  // script.
  ASSERT_GT(items.size(), kLevelSectionStart);
  for (std::size_t i = 0; i < kEndingLineCount; ++i)
    EXPECT_EQ(items[i].type, ScriptItemType::Text) << "item " << i;
  ScriptCursor cursor;
  EXPECT_EQ(cursor.ReadText(), "And so it came to pass that Gruvik the mighty");
  cursor.Seek(5);
  EXPECT_EQ(cursor.ReadText(), "");
  cursor.Seek(11);
  EXPECT_EQ(cursor.ReadText(), "-= T H E   E N D =-");
  cursor.Seek(17);
  EXPECT_EQ(cursor.ReadText(), "...for now...");
  EXPECT_EQ(cursor.ReadText(), "level 01");  // the level section follows directly
}

// Rebuilds each record from kLevels and compares it item by item. pos carries on from one record
// to the next, so the records must follow each other in order with nothing between them.
TEST(LevelScript, EveryRecordHoldsExactlyTheListedEntries) {
  auto items = LevelScriptItems();
  std::size_t pos = kLevelSectionStart;
  for (int n = 1; n <= kLevelCount; ++n) {
    const ExpectedLevel& level = kLevels[n - 1];
    SCOPED_TRACE("level " + std::to_string(n));
    ASSERT_EQ(std::string(level.bonuses).size(), level.bonusLength);

    std::vector<ScriptItem> want;
    char name[16];
    // Record names always use two digits, as in "level 07".
    std::snprintf(name, sizeof name, "level %02d", n);
    // The name, the image and "time" are text items; the time value follows them as a whole.
    for (const char* t : {static_cast<const char*>(name), level.image, "time"}) {
      ScriptItem it;
      it.text = t;
      want.push_back(it);
    }
    ScriptItem time;
    time.type = ScriptItemType::Whole;
    time.whole = level.time;
    want.push_back(time);
    for (const auto& e : SplitEntries(level.entries)) {
      auto expanded = ExpandEntry(e, level);
      want.insert(want.end(), expanded.begin(), expanded.end());
    }
    ScriptItem end;
    end.text = "end";
    want.push_back(end);

    for (std::size_t i = 0; i < want.size(); ++i, ++pos) {
      // Ends the test before items is indexed past its last element.
      ASSERT_LT(pos, items.size());
      ASSERT_EQ(Describe(items[pos]), Describe(want[i])) << "item " << i << " of the record";
    }
  }
  EXPECT_EQ(pos, items.size()) << "nothing follows level 30";
}

// Walks all thirty records with one cursor. The last two characters of each name give its number,
// the next item is its image, and every later item is read as text until "end" is reached.
TEST(LevelScript, RecordsWalkedWithTheCursorEndWithEndAndNameTheirNumber) {
  ScriptCursor cursor;
  cursor.Seek(kLevelSectionStart);
  for (int n = 1; n <= kLevelCount; ++n) {
    std::string name = cursor.ReadText();
    EXPECT_EQ(std::atoi(name.substr(name.size() - 2).c_str()), n);
    EXPECT_EQ(cursor.ReadText(), kLevels[n - 1].image);
    // Every entry can be skipped one item at a time by reading it as text.
    while (cursor.ReadText() != "end") ASSERT_FALSE(cursor.pastEnd);
  }
  // After the last "end" the cursor is at the end but has not passed it; one more read of each
  // kind returns empty text and 0, and only that sets pastEnd.
  EXPECT_TRUE(cursor.AtEnd());
  EXPECT_FALSE(cursor.pastEnd);
  EXPECT_EQ(cursor.ReadText(), "");
  EXPECT_EQ(cursor.ReadWhole(), 0);
  EXPECT_TRUE(cursor.pastEnd);
}

// Each case reads one item three ways, seeking back before each read. The last read must leave the
// cursor just past that item, so a read consumes exactly one item whatever its type.
TEST(ScriptCursor, ConvertsBetweenItemTypes) {
  std::vector<ScriptItem> items(6);
  items[0].type = ScriptItemType::Whole, items[0].whole = 14;
  items[1].type = ScriptItemType::Real, items[1].real = 15.5f;
  items[2].type = ScriptItemType::Whole, items[2].whole = -480;
  items[3].type = ScriptItemType::Real, items[3].real = -7.75f;
  // Text that holds digits converts to its number, so "23" reads as 23; text that is no number,
  // such as "rock", reads as 0.
  items[4].text = "23";
  items[5].text = "rock";

  struct Case {
    std::size_t index;
    std::string text;
    std::int32_t whole;
    float real;
  };
  const Case cases[] = {
      {0, "14", 14, 14.0f},        // a whole number read as a real yields its value
      {1, "15.5", 15, 15.5f},      // a real read as whole truncates
      {2, "-480", -480, -480.0f},
      {3, "-7.75", -7, -7.75f},    // toward zero
      {4, "23", 23, 23.0f},
      {5, "rock", 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // A cursor built over a given list reads that list rather than the built-in script.
    ScriptCursor cursor(items);
    cursor.Seek(c.index);
    EXPECT_EQ(cursor.ReadText(), c.text);
    cursor.Seek(c.index);
    EXPECT_EQ(cursor.ReadWhole(), c.whole);
    cursor.Seek(c.index);
    EXPECT_FLOAT_EQ(cursor.ReadReal(), c.real);
    EXPECT_EQ(cursor.Position(), c.index + 1);
  }
}

}  // namespace
