// The high-score screens of the cycle.
#pragma once

namespace bz {

// The table on a black screen, faded in; waits for a key or click, fades out.
void ShowHighScores();
// After a game: when its score enters the table, congratulates, asks for the
// name, puts the new row in and saves the table.
void EnterHighScore();

}  // namespace bz
