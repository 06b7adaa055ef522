// The level script: the ending story followed by the thirty level records, as a
// compiled-in table of typed items, and the cursor that reads it item by item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

enum class ScriptItemType { Text, Whole, Real };

struct ScriptItem {
  ScriptItemType type = ScriptItemType::Text;
  std::string text;          // Text items
  std::int32_t whole = 0;    // Whole items
  float real = 0.0f;         // Real items
};

// The ending story comes first (one text item per line), then the level records.
inline constexpr std::size_t kEndingLineCount = 18;
inline constexpr std::size_t kLevelSectionStart = kEndingLineCount;  // 0-based index of "level 01"
inline constexpr int kLevelCount = 30;

// Every item of the script, in order.
std::span<const ScriptItem> LevelScriptItems();

// A read position in a table of items. Each read returns the item under the cursor
// converted to the asked type and moves on by one item:
// - a whole number read as a real yields its value, a real read as a whole number
//   truncates toward zero;
// - a number read as text yields its decimal form (how the loader skips the
//   operands of an entry it does not act on);
// - text read as a number yields its leading number, or 0.
// Reading past the last item yields "" or 0 and sets pastEnd.
class ScriptCursor {
 public:
  explicit ScriptCursor(std::span<const ScriptItem> items = LevelScriptItems()) : items_(items) {}

  void Seek(std::size_t index) { pos_ = index; }
  std::size_t Position() const { return pos_; }
  bool AtEnd() const { return pos_ >= items_.size(); }
  bool pastEnd = false;

  std::string ReadText();
  std::int32_t ReadWhole();
  float ReadReal();

 private:
  const ScriptItem* Next();
  std::span<const ScriptItem> items_;
  std::size_t pos_ = 0;
};
