// Text entry boxes: typed text, input-method composition, confirm and cancel, drawing.
#include "platform/text_entry.h"

#include <array>
#include <memory>

#include "platform/core/handle_table.h"
#include "platform/graphics.h"
#include "platform/host/text_entry_input.h"
#include "platform/text.h"

namespace Platform {

namespace {

using Internal::HandleKind;

// Scan codes of the keys an entry answers to.
constexpr int kScanEscape = 1;
constexpr int kScanBackspace = 14;
constexpr int kScanEnter = 28;
constexpr int kScanNumpadEnter = 156;
constexpr int kScanLeft = 203;
constexpr int kScanRight = 205;
constexpr int kCaretWidth = 2;
constexpr int kUnderlineThickness = 1;

// One entry box as the handle table holds it. The options are set at creation and stay fixed. The
// caret has to lie on a character boundary from 0 to text.size(), because inserting, erasing and
// drawing all split the text there.
struct TextEntry : Internal::HandleObject {
  int maxLength = 0;
  bool countBytes = false;
  bool cancelAllowed = false;
  bool singleByteOnly = false;
  bool numbersOnly = false;
  bool hidden = false;
  std::string text;
  size_t caret = 0;  // byte offset into text
  std::string composition;
  int state = kTextEntryEditing;
};

// State shared by all entries. At most one entry has the focus, and countBytes is only the setting
// that the next created entry copies.
struct EntryGlobals {
  Handle focused = kNoHandle;
  bool countBytes = false;
  bool imeEnabled = false;
  // Defaults: white text and caret, a grey composition on black.
  std::array<uint32_t, kTextEntryColorSlots> colors{
      0xFFFFFF, 0xFFFFFF, 0xC0C0C0, 0xC0C0C0, 0x000000, 0xFFFFFF, 0x404040, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
};

EntryGlobals& Globals() {
  static EntryGlobals globals;
  return globals;
}

std::shared_ptr<TextEntry> Find(Handle entry) { return Internal::LookupHandle<TextEntry>(entry, HandleKind::TextEntry); }

// Byte length of the UTF-8 character that starts at the given offset; 65001 is the code page
// number of UTF-8.
size_t CharLength(const std::string& text, size_t at) {
  return static_cast<size_t>(GetCharByteLength(65001, std::string_view(text).substr(at)));
}

size_t CountChars(const std::string& text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); i += CharLength(text, i)) ++n;
  return n;
}

// The length in the unit of the entry's limit: "aé" measures 3 when bytes are counted and 2 when
// characters are.
size_t Measure(const TextEntry& entry, const std::string& text) {
  return entry.countBytes ? text.size() : CountChars(text);
}

// Refuses control characters (below 0x20) whatever the options are. A numbers-only entry takes
// digits and the minus sign, the latter at any position.
bool Accepts(const TextEntry& entry, const std::string& character) {
  if (character.empty() || static_cast<unsigned char>(character[0]) < 0x20) return false;
  if (entry.singleByteOnly && character.size() > 1) return false;
  if (entry.numbersOnly && !(character.size() == 1 && ((character[0] >= '0' && character[0] <= '9') ||
                                                       character[0] == '-')))
    return false;
  return true;
}

// Inserts typed text at the caret, character by character, while it fits.
void Insert(TextEntry& entry, const std::string& utf8) {
  size_t used = Measure(entry, entry.text);
  for (size_t i = 0; i < utf8.size();) {
    const size_t length = CharLength(utf8, i);
    const std::string character = utf8.substr(i, length);
    i += length;
    // A refused character is skipped and the rest still goes in, so "12a3" typed into a
    // numbers-only entry with room gives "123".
    if (!Accepts(entry, character)) continue;
    const size_t cost = entry.countBytes ? character.size() : 1;
    // Stops at the first character that does not fit, so that no shorter one behind it slips in.
    // With a limit of 3 bytes "aéb" leaves "aé": 1 + 2 bytes are used and "b" would make 4.
    if (used + cost > static_cast<size_t>(entry.maxLength)) break;
    entry.text.insert(entry.caret, character);
    entry.caret += character.size();
    used += cost;
  }
}

// The byte offset of the character before `at`.
size_t PreviousChar(const std::string& text, size_t at) {
  // UTF-8 characters differ in length, so the walk starts at the front and keeps the last start
  // before `at`. For "aé" and 3 it visits 0 and 1 and returns 1; for 0 it returns 0.
  size_t previous = 0;
  for (size_t i = 0; i < at; i += CharLength(text, i)) previous = i;
  return previous;
}

// A hidden entry shows one asterisk per character, not per byte, so the caret moves one asterisk
// for each character.
std::string Shown(const TextEntry& entry, const std::string& text) {
  return entry.hidden ? std::string(CountChars(text), '*') : text;
}

}  // namespace

Handle CreateTextEntry(int maxLength, int cancelAllowed, int singleByteOnly, int numbersOnly, int hidden,
                       int multiline) {
  (void)multiline;
  if (CountTextEntries() >= kMaxTextEntries) return kNoHandle;
  auto entry = std::make_shared<TextEntry>();
  // A negative limit counts as 0, which leaves an entry that takes no text.
  entry->maxLength = maxLength < 0 ? 0 : maxLength;
  // Copied now: a later SetTextEntryByteLimit changes new entries only.
  entry->countBytes = Globals().countBytes;
  entry->cancelAllowed = cancelAllowed != 0;
  entry->singleByteOnly = singleByteOnly != 0;
  entry->numbersOnly = numbersOnly != 0;
  entry->hidden = hidden != 0;
  return Internal::RegisterHandle(HandleKind::TextEntry, entry);
}

bool DestroyTextEntry(Handle entry) {
  if (!Find(entry)) return false;
  // The focus is dropped before the handle is released, so that it does not keep naming a
  // destroyed entry.
  if (Globals().focused == entry) Globals().focused = kNoHandle;
  return ReleaseHandle(entry);
}

// An entry already confirmed or cancelled can be given the focus too, but typing and keys pass it
// by, since Focused() asks for the editing state.
bool FocusTextEntry(Handle entry) {
  if (!Find(entry)) return false;
  Globals().focused = entry;
  return true;
}

bool SetTextEntryString(Handle handle, const std::string& utf8) {
  auto entry = Find(handle);
  if (!entry) return false;
  entry->text.clear();
  entry->caret = 0;
  // The new text goes through the same filter and limit as typed text, so it can end up shorter
  // than what was given. State and composition are left as they are.
  Insert(*entry, utf8);
  entry->caret = entry->text.size();
  return true;
}

std::string GetTextEntryString(Handle handle) {
  auto entry = Find(handle);
  return entry ? entry->text : std::string();
}

std::string GetTextEntryComposition(Handle handle) {
  auto entry = Find(handle);
  return entry ? entry->composition : std::string();
}

int TextEntryState(Handle handle) {
  auto entry = Find(handle);
  return entry ? entry->state : -1;
}

void SetTextEntryByteLimit(int countBytes) { Globals().countBytes = countBytes != 0; }

void EnableIme(int enabled) { Globals().imeEnabled = enabled != 0; }

// Slots that hold kTextEntryColorUnchanged keep their colour, so a caller can change a single one.
void SetTextEntryColors(const int64_t colors[kTextEntryColorSlots]) {
  for (int i = 0; i < kTextEntryColorSlots; ++i) {
    if (colors[i] != kTextEntryColorUnchanged) Globals().colors[static_cast<size_t>(i)] = static_cast<uint32_t>(colors[i]);
  }
}

bool DrawTextEntry(int x, int y, Handle handle, int drawCaret) {
  auto entry = Find(handle);
  if (!entry) return false;
  const auto& colors = Globals().colors;
  // The text is split at the caret so that the composition can be drawn between the halves; the
  // rest of the text moves right by the composition's width while it lasts.
  const std::string before = Shown(*entry, entry->text.substr(0, entry->caret));
  const std::string after = Shown(*entry, entry->text.substr(entry->caret));
  const int height = GetDefaultFontSize();
  const uint32_t edge = colors[11];
  int penX = x;
  DrawTextDefault(penX, y, before, colors[0], edge);
  penX += MeasureTextWidthDefault(before);
  if (!entry->composition.empty()) {
    const int width = MeasureTextWidthDefault(entry->composition);
    DrawRect(penX, y, penX + width, y + height, colors[4], true);
    DrawTextDefault(penX, y, entry->composition, colors[2], edge);
    DrawLineSegment(penX, y + height - 1, penX + width, y + height - 1, colors[3], kUnderlineThickness);
    penX += width;
  }
  // The caret stands behind the composition. It does not advance the pen, so the text does not
  // shift when the caret is switched on or off.
  if (drawCaret == 1 && entry->state == kTextEntryEditing) DrawRect(penX, y, penX + kCaretWidth, y + height, colors[1], true);
  DrawTextDefault(penX, y, after, colors[0], edge);
  return true;
}

int CountTextEntries() { return Internal::CountHandlesOfKind(HandleKind::TextEntry); }

namespace Host {

namespace {
// The entry that typing goes to, or null when none has the focus, its handle is no longer valid,
// or its editing has ended. The input functions below all go through here.
std::shared_ptr<TextEntry> Focused() {
  auto entry = Find(Globals().focused);
  return entry && entry->state == kTextEntryEditing ? entry : nullptr;
}
}  // namespace

void TypeIntoTextEntry(const std::string& utf8) {
  auto entry = Focused();
  if (!entry) return;
  // Committed text replaces the composition, which was never part of the text and so did not count
  // towards the limit.
  entry->composition.clear();
  Insert(*entry, utf8);
}

void ComposeInTextEntry(const std::string& utf8) {
  auto entry = Focused();
  if (entry) entry->composition = utf8;
}

void PressTextEntryKey(int scanCode) {
  auto entry = Focused();
  if (!entry) return;
  // While a composition is shown, the keys below leave text and caret alone; Escape alone acts, on
  // the composition.
  const bool composing = !entry->composition.empty();
  switch (scanCode) {
    case kScanEnter:
    case kScanNumpadEnter:
      // Once confirmed, the entry is no longer returned by Focused(), so further keys and text do
      // not change it.
      if (!composing) entry->state = kTextEntryConfirmed;
      break;
    case kScanEscape:
      // The first Escape only discards the composition; another one is needed to cancel, and it
      // does nothing where cancelling is not allowed.
      if (composing) {
        entry->composition.clear();
      } else if (entry->cancelAllowed) {
        entry->state = kTextEntryCancelled;
      }
      break;
    case kScanBackspace:
      if (!composing && entry->caret > 0) {
        const size_t start = PreviousChar(entry->text, entry->caret);
        entry->text.erase(start, entry->caret - start);
        entry->caret = start;
      }
      break;
    case kScanLeft:
      if (!composing && entry->caret > 0) entry->caret = PreviousChar(entry->text, entry->caret);
      break;
    case kScanRight:
      if (!composing && entry->caret < entry->text.size()) entry->caret += CharLength(entry->text, entry->caret);
      break;
    default:
      break;
  }
}

bool TextEntryWantsText() { return Globals().imeEnabled && Focused() != nullptr; }

}  // namespace Host

}  // namespace Platform
