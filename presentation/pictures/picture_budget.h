// What the pictures may hold at once: records of all numbers together,
// delayed operations queued on one picture and on all, filter records kept
// on one picture and on all, and their strings (texts, names, queued texts)
// within the game's string budget. Past a
// budget the operation is refused with a report and the game goes on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "presentation/pictures/picture_record.h"
#include "presentation/text/text_block.h"

// Bytes of the strings a picture keeps outside its queue: its text with the
// copies its text block lays out, the block's line metrics and kept layout,
// and its image names.
int64_t PictureShownStringBytes(const Game_Picture& picture);
// The same with its queued texts.
int64_t PictureStringBytes(const Game_Picture& picture);
// Bytes a show leaves the picture holding: a text show keeps the text three
// times (the text, its last restart and its working copy) and drops the
// names; an image show keeps the name twice (the name and the previous
// name) besides the text block as it was. A text's line metrics and the
// places of its kept layout count with it.
inline int64_t ShownTextBytes(const std::string& text) {
  return 3 * static_cast<int64_t>(text.size()) + TextLineMetricBytes(text) + TextLayoutPlaceBytes(text);
}
int64_t ShownNameBytes(const Game_Picture& picture, const std::string& name);
// Whether the picture may go from what it shows now to strings of newBytes
// (asked before a show changes anything; refused with a report).
bool MayShowPictureStrings(const Game_Picture& picture, int64_t newBytes);

// Queues a delayed operation (ints: delay, PictureOpType, arguments; text:
// a source name or text, empty for moves and erases). In test play with the
// debug window open it carries the watch line of its kind. False, with a
// report, when the picture's queue, all queues together or the strings are
// full: the operation is dropped.
bool QueuePictureOperation(Game_Picture& picture, std::vector<int32_t> ints, std::string text,
                           PictureWatchKind kind);

// Whether `cells` more image handles may be made for pictures (the cells of
// a show, or of a filter's copy and the copy itself): with the handles in
// use they stay below kPictureMaxImageHandles (reported when not).
bool MayMakePictureCells(int64_t cells);

// Whether the live list may take `added` more records (reported when not).
bool MayAddPictureRecords(int64_t added);

// Makes room for one more filter record on a picture whose own records are
// below their bound: past the total on all pictures its oldest record goes
// (never refused; the pixels shown are kept).
void MakeRoomForPictureFilter(Game_Picture& picture);

// What a picture dropped in place from its filter records (a fold, a clear)
// or from its queue (operations run or cleared): the totals on all pictures
// follow it when the picture is one of the live list's.
void NotePictureFiltersDropped(const Game_Picture& picture, int64_t count);
void NotePictureQueueShrank(const Game_Picture& picture, int64_t count);
// The picture gives its extras up, back at their defaults.
void NotePictureExtrasGivenUp(const Game_Picture& picture);

// Whether the picture may hold extras: it holds them already, or the live
// pictures holding them are below their budget (reported when not; the
// records of save snapshots do not count). Asked before a command that
// would make them.
bool MayMakePictureExtras(const Game_Picture& picture);
// Operations refused so far for want of room for extras: a walk over a range
// stops at the first (the rest would be refused and reported one by one).
int64_t PictureExtrasRefusals();
// Whether one more picture holding extras seems past their budget (the
// count as last raised, walked only when a load or the start left it
// stale; MayMakePictureExtras then counts again): a show asks it before it
// looks at its name for a cut or movie.
bool PictureExtrasFull();

// Whether `copies` copies of the picture may be made, `added` of them new
// records and, when the source holds extras, `extrasMade` more pictures
// holding them once the copies are made: the records, the pictures holding
// extras, the queued operations, the filter records and the strings they
// carry (reported when not).
bool MayCopyPicture(const Game_Picture& source, int64_t copies, int64_t added, int64_t extrasMade);

// What a record holds of the stores whose totals on all pictures are kept
// running: its delayed operations, its filter records, and whether it holds
// extras (1 or 0).
struct PictureStoreShares {
  int64_t queued = 0, filters = 0, extras = 0;
};
PictureStoreShares PictureStoreSharesOf(const Game_Picture& picture);
// A live record overwritten whole (a copy onto it) held `before` and holds
// what it holds now; one about to leave the list takes what it holds with
// it. The totals follow both when a FollowedPictureRecordChanges is open.
void NotePictureRecordReplaced(const Game_Picture& picture, const PictureStoreShares& before);
void NotePictureRecordLeaving(const Game_Picture& picture);
// Open over a change of the list made of whole records (a range copy or
// move) that notes every record it overwrites or takes out: the parts it
// overwrites, makes and destroys on the way, its own copies aside included,
// leave the totals exact, so that the next bound past the total walks no
// picture.
class FollowedPictureRecordChanges {
 public:
  FollowedPictureRecordChanges();
  ~FollowedPictureRecordChanges();
  FollowedPictureRecordChanges(const FollowedPictureRecordChanges&) = delete;
  FollowedPictureRecordChanges& operator=(const FollowedPictureRecordChanges&) = delete;
};

// The pictures were replaced whole (a load): the queues, filters and
// strings are counted again before the next growth.
void MarkPictureStoresChanged();

// Bytes of the strings of every live picture (the presentation's share of
// the string budget).
int64_t HeldPictureStringBytes();
