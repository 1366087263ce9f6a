// The platform's notices to the player (no window, no pads, no sound) in
// the game's language: the platform names the kind, the words come from the
// catalogue. The shell installs the wording (Platform::SetNoticeWording).
#pragma once

#include <string>

#include "platform/notices.h"

// The notice's line, without the "runner: " the platform puts before it.
std::string WordPlatformNotice(Platform::Notice notice);
