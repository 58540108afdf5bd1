// The one-line editor of the prompts, and the framed prompt and label boxes.
#include "text/line_editor.h"

#include <cstddef>

#include "gfx/primitives.h"
#include "platform/dos.h"
#include "platform/key_codes.h"
#include "text/font.h"
#include "text/print.h"

namespace bz {

namespace {

// Draws one-line text fields and framed boxes and edits a field's text in place. PromptBox lays
// out a frame and label, hands the field to EditLine and then turns the padded result back into an
// ordinary string; LabelBox only draws. EditLine first pads the buffer to its full length, then
// loops over one key at a time, so the editing code can rely on a fixed number of cells. Font,
// pen, paper and insert mode live in the shared txt, so the boxes set their colours before drawing
// and a font must be current.
int FontHeight() { return txt.fs ? txt.fs->height : 0; }
int FontWidth() { return txt.fs ? txt.fs->width : 0; }

size_t Length(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

bool IsWhite(char ch) {
  const auto c = static_cast<uint8_t>(ch);
  return c == ' ' || (c >= 9 && c <= 13);
}

// The four ASCII ranges around the digits and letters. Underscore and apostrophe are in them, so
// both end a word.
bool IsPunctuation(char ch) {
  const auto c = static_cast<uint8_t>(ch);
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
         (c >= 123 && c <= 126);
}

bool IsSeparator(char ch) { return IsWhite(ch) || IsPunctuation(ch); }

int16_t At(int16_t x, int cell, int i) { return static_cast<int16_t>(x + cell * i); }

// The word moves, on a field whose last position is last.
int WordLeft(const char* text, int c, int last) {
  // Starting one cell left of the cursor lets a cursor on a word's first letter reach the previous
  // word.
  int s = c > 0 ? c - 1 : 0;
  while (!IsSeparator(text[s]) && s > 0) --s;
  while (IsWhite(text[s]) && s > 0) --s;
  while (!IsSeparator(text[s]) && s > 0) --s;
  // The scan stops on the separator before the word, so the word starts one further right. In "AB
  // CD EF" from E (6), s runs back to the space at 2 and the result is 3, the C.
  return (1 < s && s < last) ? s + 1 : s;
}

int WordRight(const char* text, int c, int last) {
  // Within the last word the padding counts as white space, so the move runs on to the last cell.
  int s = c == last ? c : c + 1;
  while (!IsSeparator(text[s]) && s < last) ++s;
  while (IsWhite(text[s]) && s < last) ++s;
  return s;
}

}  // namespace

void DrawCursorBar(int16_t left, int16_t y, int colour) {
  // The bar lies on the pixel row just below the glyphs, which EditLine's fill also covers, so
  // drawing it again in the paper colour erases it.
  HLine(static_cast<int16_t>(left - 1), static_cast<int16_t>(left + FontWidth()),
        static_cast<int16_t>(y + FontHeight()), colour);
}

char* EditLine(int16_t x, int16_t y, int16_t length, char* text, int16_t field_pen,
               int16_t field_paper, uint16_t& end_key) {
  // 0 stands for "no arrow key ended the edit" until the loop is over.
  end_key = 0;
  SetPen(field_pen);
  SetPaper(field_paper);
  const int cell = CharAdvance();
  const int last = length - 1;  // the cursor never goes behind the last character

  FillRect(static_cast<int16_t>(x - 1), static_cast<int16_t>(y - 1),
           static_cast<int16_t>(x + cell * length - 1), static_cast<int16_t>(y + FontHeight()),
           field_paper);

  // The field always holds exactly length characters: a longer text is cut,
  // a shorter one padded with spaces. Only the first length bytes are looked at.
  bool ended = false;
  for (int i = 0; i < length; ++i) {
    // Once the terminator is met, ended stays set, so bytes behind it are overwritten without
    // being read. With length 5, "AB" becomes "AB" and three spaces.
    if (!ended && text[i] == '\0') ended = true;
    if (ended) text[i] = ' ';
    DrawChar(At(x, cell, i), y, static_cast<uint8_t>(text[i]));
  }
  // DrawText runs to the terminator, which is why the buffer needs length + 1 bytes.
  if (length >= 0) text[length] = '\0';

  int c = 0;
  uint16_t key;
  do {
    if (last >= 0) DrawCursorBar(At(x, cell, c), y, field_pen);
    key = ReadKey();
    // The bar must go before the key is handled, because the switch may change c.
    if (last >= 0) DrawCursorBar(At(x, cell, c), y, field_paper);
    if (last < 0) {
      // A field without a position takes no key but the ones that end it.
      if (key == KEY_UP || key == KEY_DOWN) {
        end_key = key;
        key = KEY_ENTER;
      } else if (key == KEY_CTRL_C) {
        key = KEY_ESC;
      }
      // In a do-while, continue jumps to the condition, so the Enter or Esc set above still ends
      // the loop.
      continue;
    }

    switch (key) {
      case KEY_BACKSPACE:
        if (c > 0) {
          for (int i = c - 1; i < last; ++i) text[i] = text[i + 1];
          // The shift leaves a free cell at the end; a space there keeps the text exactly length
          // characters long.
          text[last] = ' ';
          --c;
          DrawText(x, y, text);
        }
        break;
      case KEY_DELETE:
        for (int i = c; i < last; ++i) text[i] = text[i + 1];
        text[last] = ' ';
        DrawText(x, y, text);
        break;
      case KEY_LEFT:
        c = c == 0 ? last : c - 1;
        break;
      case KEY_RIGHT:
        c = c == last ? 0 : c + 1;
        break;
      case KEY_HOME:
        c = 0;
        break;
      case KEY_END:
        c = last;
        while (IsWhite(text[c]) && c > 0) --c;
        // Steps to the cell after the last character. "AB" in 10 cells gives 2; a full field stays
        // on its last cell.
        if (c < last) ++c;
        break;
      case KEY_CTRL_LEFT:
        c = WordLeft(text, c, last);
        break;
      case KEY_CTRL_RIGHT:
        c = WordRight(text, c, last);
        break;
      case KEY_UP:
      case KEY_DOWN:
        end_key = key;
        key = KEY_ENTER;
        break;
      case KEY_INSERT:
        // The mode is kept in txt, so it carries over to the next field edited.
        txt.insert_mode = txt.insert_mode == 1 ? 0 : 1;
        break;
      case KEY_CTRL_C:
        key = KEY_ESC;
        break;
      case KEY_ENTER:
      case KEY_ESC:
        break;
      default: {
        char ch = static_cast<char>(key & 0xFF);
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        // The unsigned cast keeps codes from 128 up, which a signed char would show as negative.
        if (static_cast<uint8_t>(ch) < 32) break;
        DrawChar(At(x, cell, c), y, static_cast<uint8_t>(ch));
        if (txt.insert_mode == 1) {
          // Copying from the end saves each character before it is overwritten; the last one drops
          // out. Typing X at 1 in "ABC  " gives "AXBC ".
          for (int i = last; i > c; --i) text[i] = text[i - 1];
          DrawText(At(x, cell, c + 1), y, text + c + 1);
        }
        text[c] = ch;
        if (c < last) ++c;
        break;
      }
    }
  } while (key != KEY_ENTER && key != KEY_ESC);

  if (end_key == 0) end_key = key;
  return text;
}

char* PromptBox(int16_t x, int16_t y, const char* label, char* text, int16_t length) {
  const int cell = CharAdvance();
  const int field = length > 0 ? length : 0;
  // One spare cell separates label and field. With a 10-pixel cell, a 5-letter label and 8 places,
  // w is 154 and the field starts at x + 67.
  const int w = (static_cast<int>(Length(label)) + field + 1) * cell + 14;
  const int h = FontHeight() + 14;
  FrameBox(x, y, static_cast<int16_t>(w), static_cast<int16_t>(h), 8, 37, 3, 5);

  SetPen(215);
  SetPaper(8);
  DrawText(static_cast<int16_t>(x + 8), static_cast<int16_t>(y + 7), label);

  uint16_t end_key = 0;
  EditLine(static_cast<int16_t>(x + w - field * cell - 7), static_cast<int16_t>(y + 7), length,
           text, 14, 1, end_key);
  // The edit was made in place, so after Esc the buffer still holds the padded, edited text.
  if (end_key == KEY_ESC) return nullptr;
  if (length < 0) return text;

  // Trailing spaces are the empty part of the field.
  int n = field;
  while (n > 0 && text[n - 1] == ' ') --n;
  text[n] = '\0';
  return text;
}

void LabelBox(int16_t x, int16_t y, const char* text, int fill, int ring_colour, int text_colour) {
  const int w = (static_cast<int>(Length(text)) + 1) * CharAdvance() + 4;
  const int h = FontHeight() + 14;
  FrameBox(x, y, static_cast<int16_t>(w), static_cast<int16_t>(h), fill, ring_colour, 1, 5);
  SetPen(static_cast<int16_t>(text_colour));
  SetPaper(static_cast<int16_t>(fill));
  DrawText(static_cast<int16_t>(x + 8), static_cast<int16_t>(y + 7), text);
}

}  // namespace bz
