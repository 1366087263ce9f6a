// The platform's notices said by the names of their kinds: the wording the
// platform's own tests install (they are linked without the catalogue that
// words the notices for the player), so a test reads which notice was said.
#pragma once

#include <string>

#include "platform/notices.h"

namespace named_notices {

inline std::string NoticeName(Platform::Notice notice) {
  using Notice = Platform::Notice;
  switch (notice) {
    case Notice::NoDisplayNamed: return "notice NoDisplayNamed";
    case Notice::DisplayNotReached: return "notice DisplayNotReached";
    case Notice::OnlyInvisibleDisplay: return "notice OnlyInvisibleDisplay";
    case Notice::DisplayWithoutScreen: return "notice DisplayWithoutScreen";
    case Notice::WindowNotMade: return "notice WindowNotMade";
    case Notice::WindowNotDrawn: return "notice WindowNotDrawn";
    case Notice::PadsUnavailable: return "notice PadsUnavailable";
    case Notice::NoAudioDevice: return "notice NoAudioDevice";
  }
  return "notice of no known kind";
}

// The line the platform says for a notice under this wording.
inline std::string SaidLine(Platform::Notice notice) { return "runner: " + NoticeName(notice) + "\n"; }

// Installs the names for the life of the scope; no wording after it, as in
// a program that installs none.
class Scope {
 public:
  Scope() { Platform::SetNoticeWording(NoticeName); }
  ~Scope() { Platform::SetNoticeWording(nullptr); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

}  // namespace named_notices
