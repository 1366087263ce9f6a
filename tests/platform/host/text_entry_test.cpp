// Editing in the focused text entry: typing, the caret keys and Backspace,
// in the middle of the text as at its end, one whole character at a time.
#include <string>
#include <vector>

#include "platform/host/text_entry_input.h"
#include "platform/text_entry.h"
#include "tests/platform/host/host_test_support.h"

namespace {

using host_test::HostTest;
namespace Host = Platform::Host;

constexpr int kBackspace = 14, kLeft = 203, kRight = 205;

// One step of an edit: committed text when `text` is set, else a key.
struct EditStep {
  const char* text;
  int key;
};

EditStep Type(const char* text) { return {text, 0}; }
EditStep Press(int key) { return {nullptr, key}; }

using TextEntryEditTest = HostTest;

TEST_F(TextEntryEditTest, BackspaceRemovesTheCharacterBeforeTheCaretOnly) {
  struct Case {
    const char* name;
    std::vector<EditStep> steps;
    const char* text;
  };
  const Case cases[] = {
      {"at the end", {Type("abc"), Press(kBackspace)}, "ab"},
      {"in the middle", {Type("abcd"), Press(kLeft), Press(kLeft), Press(kBackspace)}, "acd"},
      {"then typing there", {Type("abc"), Press(kLeft), Press(kBackspace), Type("X")}, "aXc"},
      {"after the first", {Type("abc"), Press(kLeft), Press(kLeft), Press(kBackspace), Type("Z")}, "Zbc"},
      {"at the start", {Type("ab"), Press(kLeft), Press(kLeft), Press(kBackspace)}, "ab"},
      {"a whole wide character",
       {Type("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"), Press(kLeft), Press(kBackspace)},  // 日本語
       "\xE6\x97\xA5\xE8\xAA\x9E"},                                                        // 日語
      {"right stops at the end", {Type("ab"), Press(kLeft), Press(kRight), Press(kRight), Type("c")}, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Platform::Handle entry = Platform::CreateTextEntry(20, 0, 0, 0, 0, 0);
    ASSERT_NE(entry, Platform::kNoHandle);
    ASSERT_TRUE(Platform::FocusTextEntry(entry));
    for (const EditStep& step : c.steps) {
      if (step.text)
        Host::TypeIntoTextEntry(step.text);
      else
        Host::PressTextEntryKey(step.key);
    }
    EXPECT_EQ(Platform::GetTextEntryString(entry), c.text);
    EXPECT_EQ(Platform::TextEntryState(entry), Platform::kTextEntryEditing);
    Platform::DestroyTextEntry(entry);
  }
}

}  // namespace
