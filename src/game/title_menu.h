// The title menu: block set, first zone, start values.
#pragma once

namespace bz {

void DrawTitleScreen();
void TitleMenu();

}  // namespace bz
