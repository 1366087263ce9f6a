// The total budget of the strings a game holds: string variables, the
// common events' self strings and the database string cells together.
#pragma once

#include <cstddef>

// Whether a stored text of oldSize bytes may become one of newSize bytes (a
// new cell or row counts from 0). Growth that would take the strings held
// past the total budget (Budgets().stringTotalBytes) is refused with a
// report: false, and the caller keeps the old text. Shrinking always passes.
bool MayHoldStringBytes(size_t oldSize, size_t newSize);
// The strings were replaced without asking (a load of pictures or of a
// map's characters): the next growth counts them all again. The layers
// above report their strings through their access interfaces
// (PresentationAccess and MapWorldAccess HeldStringBytes).
void MarkHeldStringsChanged();
