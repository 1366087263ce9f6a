// The cause lines that tell a player why a file could not be written, in
// the game's language: the platform names what stands in the way (a kind, a
// path, an errno) and these words come from the catalogue, so the line under
// a Japanese box is Japanese as the box is.
#pragma once

#include <string>

#include "platform/files.h"
#include "platform/sound.h"

// "<shownName> cannot be written: <why>" for a write to path that failed,
// or "" when nothing names a cause. error is the failed write's errno
// (LastFileWriteError): a full disk, a used-up quota, the file-size limit
// and a read-only medium are named from it, since the folder's rights do not
// show them; otherwise what the file system shows in the way
// (Platform::WriteRefusalReason), and failing that the error itself.
std::string WordWriteFailure(const std::string& shownName, const std::string& path, int error);

// A system error number in words, in the game's language: the common ones
// by what they mean to a player, any other as a sentence holding the number
// (the C library's own text is English whatever the box's language).
std::string WordSystemError(int error);

// One refusal of the platform in words ("" for kind None).
std::string WordWriteRefusal(const Platform::WriteRefusal& refusal);
std::string WordReadRefusal(const Platform::ReadRefusal& refusal);

// Why a read of path opens nothing, in words ("" when it opens a plain
// file): Platform::ReadRefusalReason worded.
std::string ReadRefusalText(const std::string& path);

// A read the system refused for a file that is there: its rights, in words.
std::string NoReadPermissionText();

// "<path> cannot be read: <why>", why as given or, when empty, "there is no
// such file".
std::string CannotBeReadLine(const std::string& path, const std::string& why);

// Why no sound font was loaded, in words ("" for kind None).
std::string WordSoundFontFailure(const Platform::SoundFontFailure& failure);
