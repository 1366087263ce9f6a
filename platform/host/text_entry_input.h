// What feeds the focused text entry: the window's text and editing events
// and the input script. Internal to platform/host.
#pragma once

#include <string>

namespace Platform::Host {

// Committed text (ends a composition).
void TypeIntoTextEntry(const std::string& utf8);
// The input method's composition in progress; empty ends it.
void ComposeInTextEntry(const std::string& utf8);
// A key pressed while an entry has the focus (Enter 28, Escape 1,
// Backspace 14, Left 203, Right 205; other keys are ignored). Enter and
// Backspace belong to the input method while a composition is shown.
void PressTextEntryKey(int scanCode);
// Whether an entry takes the keyboard's text now (the window's text input
// is on while this holds).
bool TextEntryWantsText();

}  // namespace Platform::Host
