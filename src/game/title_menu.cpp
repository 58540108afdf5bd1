// The title menu: the block set, the first zone and the start values of a
// game. Esc here is the program's way out.
#include "game/title_menu.h"

#include "game/field.h"
#include "game/flow.h"
#include "gfx/palette.h"
#include "gfx/primitives.h"
#include "input/keys.h"
#include "platform/dos.h"
#include "text/line_editor.h"
#include "text/print.h"

namespace bz {

namespace {

// Reads a decimal number the way the zone prompt's text is read: leading
// blanks skipped, an optional sign, then the digits up to the first other
// character; no digits give 0. The result is kept to 16 bits.
int16_t DecimalValue(const char* text) {
  int i = 0;
  while (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')) ++i;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  uint16_t value = 0;  // wraps like a 16-bit counter
  while (text[i] >= '0' && text[i] <= '9') {
    value = static_cast<uint16_t>(value * 10 + static_cast<uint16_t>(text[i] - '0'));
    ++i;
  }
  if (negative) value = static_cast<uint16_t>(0u - value);
  return static_cast<int16_t>(value);
}

}  // namespace

void DrawTitleScreen() {
  FillRect(0, 0, 319, 199, 0);
  PrintFnt(90, 9, "#0c#32p____________");
  PrintFnt(90, 5, "BLOKZAP");
  PrintFnt(90, 25, "#24pBY  ZORBLIK");
  PrintFnt(60, 45, "#68pDESIGN : KWENTOLA");
  PrintFnt(1, 83, "#80pCHOOSE BLOCK SET :");
  PrintFnt(60, 103, "#221p1.- #56pSTANDARD\n#221p2.- #56pEXTENDED\n#221p3.- #56pPROFESSIONAL");
  FadeIn(0);
}

void TitleMenu() {
  // The first zone's text: two characters and the terminator, "1 " each time.
  char zone_text[3] = {'1', ' ', '\0'};
  DrawTitleScreen();

  for (;;) {
    KeyCode key = ReadKey();
    if (key == KEY_ESC) {
      SetTextMode();
      PrintText("Thanks for playing BLOKZAP from Drumvale\n");
      PrintText("Have a nice day...\n");
      Exit(0);
    }
    // Only the character counts, wherever the key is on the keyboard.
    field.set_choice = static_cast<int16_t>(static_cast<int8_t>(key & 0xFF) - 48);
    if (field.set_choice >= 1 && field.set_choice <= 3) break;
  }
  static const int16_t kinds[3] = {7, 12, 15};
  field.piece_kinds = kinds[field.set_choice - 1];

  // The prompt comes back, with the text as the player left it, until the
  // zone lies in 1..10. A cancelled prompt still gives its text.
  for (;;) {
    PromptBox(60, 80, "FIRST ZONE", zone_text, 2);
    field.zone = DecimalValue(zone_text);
    if (field.zone >= 1 && field.zone <= 10) break;
  }
  field.zone = static_cast<int16_t>(field.zone - 1);

  field.score = 0;
  field.lines = 0;
  field.blocks = 1;
  field.level = 0;
  field.sprite_set = 8;
  field.target_phase = 0;
  flow.game_over = 0;
  field.board_left = static_cast<int16_t>(220 - (field.board_columns / 2) * 9);
  FadeOut(0);
}

}  // namespace bz
