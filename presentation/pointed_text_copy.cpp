// F2's copy of the pointed text to the clipboard.
#include "presentation/pointed_text_copy.h"

#include "gamedata/runtime_state.h"
#include "presentation/picture_list.h"
#include "presentation/pictures/picture_properties.h"
#include "services/game_ini.h"
#include "services/path_utils.h"
#include "services/text/escaped_text.h"

void CopyPointedTextToClipboard() {
  if (g_GameIni.selectedTextToClipBoardF2 < 1 || g_GameIni.clipBoardUse < 1) return;
  // The choice window's row while it takes input, and in the frame it
  // decides; an empty row copies nothing and no picture is tried.
  const int32_t row = g_RuntimeState.choiceCursorRow;
  if (row >= 0 && row < kMaxChoiceRows) {
    SetClipboardText(StripTextEscapes(g_RuntimeState.choiceRowTexts[static_cast<size_t>(row)]));
    return;
  }
  // The highest number first, whatever the draw order; a text never drawn
  // or drawn fully transparent is not pointed at.
  auto& pictures = g_PictureList.pictures;
  for (auto it = pictures.rbegin(); it != pictures.rend(); ++it) {
    if (it->GetProperty(static_cast<int32_t>(PictureProperty::MouseOver)) >= 1 && it->isText &&
        it->lastDrawnOpacity >= 1) {
      SetClipboardText(StripTextEscapes(it->textBlock->sourceText));
      return;
    }
  }
}
