// The small number rules of the game: bonuses, the score sum, the narrowing
// of the cut zone.
#pragma once

namespace defusal::scoring {

/// Points for a cut `d` units off the zone centre: 5 x trunc(max(100 - |d|, 0)).
int precisionPoints(float d);
/// Points for the seconds left when a stage is done: 10 x trunc(t).
int timeBonusPoints(float secondsLeft);
/// 1000 per cable plus both bonuses.
int score(int totalCables, int precisionBonus, int timeBonus);
/// The zone width after one more completed stage.
float narrowedSpace(float width);

}  // namespace defusal::scoring
