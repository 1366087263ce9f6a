// The total budget of the strings a game holds: string variables, the
// common events' self strings and the database string cells together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Whether a stored text of oldSize bytes may become one of newSize bytes (a
// new cell or row counts from 0). Growth that would take the strings held
// past the total budget (Budgets().stringTotalBytes) is refused with a
// report: false, and the caller keeps the old text. Shrinking always passes.
bool MayHoldStringBytes(size_t oldSize, size_t newSize);
// The bytes the strings may still grow by before the total budget refuses
// them, counted afresh where MayHoldStringBytes would count before taking a
// growth of `wanted` bytes: a text built piece by piece stops once it
// passes this, so a text the check will refuse is not built whole first.
int64_t StringBytesLeft(int64_t wanted);
// Whether a file name fits the longest path an event may name
// (kMaxEventPathBytes): a longer one can never be looked up, so it is
// refused with a report (false) before a store keeps it.
bool FileNameFitsPath(const std::string& name);
// The same with the report's text of the caller (a catalogue text holding
// one %lld for the limit).
bool FileNameFitsPath(const std::string& name, const char* refusalText);
// Whether a file name a command line gives a store that keeps it for a later
// lookup (a character's graphic or overlay, a map setting's image) may
// replace one of oldSize bytes: FileNameFitsPath, then MayHoldStringBytes.
bool MayHoldFileName(size_t oldSize, const std::string& name);
// Tells (in test play) that a text past the budget of one string
// (Budgets().stringBytes) was cut to keptBytes.
void ReportStringCut(size_t keptBytes);
// The strings were replaced without asking (a load of pictures or of a
// map's characters): the next growth counts them all again. The layers
// above report their strings through their access interfaces
// (PresentationAccess and MapWorldAccess HeldStringBytes).
void MarkHeldStringsChanged();
