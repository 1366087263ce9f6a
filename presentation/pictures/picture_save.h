// The picture part of a save file: the count and one record per picture,
// written from a picture list and read back into the running list (images
// loaded again) or a snapshot's list (no images).
#pragma once

#include <cstdint>

class SaveBuffer;
struct Game_Picture;
class Game_PictureList;

// The smallest stored picture record (an empty name, a format-104 save): a
// saved count is checked against it before anything is sized by it.
inline constexpr uint64_t kMinPictureRecordBytes = 84;

// Appends one record. A name of 32,767 bytes or more refuses the save.
void WritePictureSaveData(const Game_Picture& picture, SaveBuffer& out);
// Appends the count and every record. More than 32,767 pictures refuse the
// save: the count is a signed 16-bit number.
void WritePictureListSaveData(const Game_PictureList& list, SaveBuffer& out);
// Reads one record; with reload the picture's image is loaded again.
bool ReadPictureSaveData(Game_Picture& picture, SaveBuffer& in, bool reload);
// Reads the count and the records, replacing the list whole, and drops the
// pictures that cannot come back (erased, no name, screen captures). With
// reload the draw order is rebuilt at once, before the next draw.
bool ReadPictureListSaveData(Game_PictureList& list, SaveBuffer& in, bool reload);

// Makes the picture list the owner of its save part.
void RegisterPictureSavePart();
