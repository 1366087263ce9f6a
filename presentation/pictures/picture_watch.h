// Picture watch lines of test play: the debug-text line that names a watched
// picture, its operation and the event line that asked for it.
#pragma once

#include <cstdint>
#include <string>

// The watch line of picture number for an operation label (already
// translated, delay part included): "# PictureWatch=> n <label>", then the
// event, common event and line being executed. No line end.
std::string PictureWatchLine(int32_t number, const std::string& label);

// The picture and effect commands: one watch line for each watched number
// from first to last, appended to the debug text with CR LF (nothing unless
// the debug window is open and a picture is watched).
void WritePictureWatchLines(int32_t first, int32_t last, const std::string& label);
