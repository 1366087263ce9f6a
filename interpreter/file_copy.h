// Copies of a game's files, in pieces through the one atomic writer.
#pragma once

#include <string>

// How a copy of one file went.
enum class FileCopyResult { Copied, SourceMissing, SourceFailed, Stopped, NoSpace, CannotWrite };

// Copies the regular file at from (a path the resolver gave) over to (a
// path resolved for creating) a piece at a time: a file larger than memory
// is copied in the memory of one piece, and a close stops the copy between
// two pieces (Stopped). Whatever stops or fails leaves a file at to as it
// was and no temporary file.
FileCopyResult CopyFileInPieces(const std::string& from, const std::string& to);

// The cause line under a failed copy's box, whose only other word is a
// Windows error number: the source that cannot be read, or the target that
// cannot be written and why ("" for a copy made or stopped).
// targetResolved: the target's folders were found (else no write was tried
// and no write error is the copy's).
std::string CopyFailureCause(FileCopyResult result, const std::string& sourceText, const std::string& sourceFull,
                             bool targetResolved, const std::string& targetText, const std::string& targetFull);
