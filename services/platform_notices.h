// The platform's notices to the player (no window, no pads, no sound) and
// the buttons of its boxes in the game's language: the platform names the
// kind, the words come from the catalogue. The shell installs the wordings
// (Platform::SetNoticeWording, Platform::SetMessageBoxButtonWording).
#pragma once

#include <string>

#include "platform/notices.h"
#include "platform/system.h"

// The notice's line, without the "runner: " the platform puts before it.
std::string WordPlatformNotice(Platform::Notice notice);

// A box's button: "OK", "キャンセル", "はい", "いいえ" in Japanese, as the
// window system's boxes of a Japanese desktop read.
std::string WordMessageBoxButton(Platform::MessageBoxButton button);
