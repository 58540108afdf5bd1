// The target block and the completion of a zone.
#pragma once

namespace bz {

void PlaceTarget();
void BlinkTarget();
void CompleteZone();

}  // namespace bz
