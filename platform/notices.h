// The notices the platform gives the player on standard error (no window,
// no pads, no sound): the platform names the kind, the layer that holds the
// catalogue words it in the game's language.
#pragma once

#include <string>

namespace Platform {

enum class Notice {
  // No window can open (the start fails with exit code 1), by why.
  NoDisplayNamed,        // neither DISPLAY nor WAYLAND_DISPLAY is set
  DisplayNotReached,     // the display named could not be reached
  OnlyInvisibleDisplay,  // only an invisible video driver answered (a stale DISPLAY)
  DisplayWithoutScreen,  // the display has no screen
  // The display answered, the game's window did not.
  WindowNotMade,   // the window could not be made
  WindowNotDrawn,  // nothing can draw into the window
  // The game goes on without them.
  PadsUnavailable,  // the pads could not be started
  NoAudioDevice,    // no audio output device opened: the game runs silent
};

// The line said for a notice, without the "runner: " before it. Until one is
// set no notice is said: the platform holds no words of its own (the
// library's English stood there under a Japanese game); what failed is still
// returned to the caller (StartUp's -1, StartUpLacksDisplay).
using NoticeWording = std::string (*)(Notice notice);
void SetNoticeWording(NoticeWording wording);

// Says a notice on standard error: "runner: " and the wording's line, whole
// and printable. Called by the platform's parts.
void SayNotice(Notice notice);

}  // namespace Platform
