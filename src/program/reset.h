// The whole program, above the game and the editor: what belongs to every
// subsystem at once. Today that is one call that gives every piece of
// program state its start value, so that a test, a fuzz run or a replay
// starts from a program that has never run. May use every floor of the core
// below it (editor, game, input, text, gfx, data, platform), never a host.
#pragma once

namespace bz {

// Restores the start value of every piece of program state.
void ResetAllState();

}  // namespace bz
