// The interface text catalogue: every built-in text is written in the code in
// Japanese and looked up here in the current interface language.
#pragma once

#include <string>

// UTF-8 text for a Japanese key in the current language; "<ERROR STRING>"
// for a key not in the catalogue. The result stays valid for the next 29
// calls on the same thread.
const char* TranslateText(const char* japaneseKey);
// The same as UTF-16. The result stays valid for the whole run.
const char16_t* TranslateTextW(const char* japaneseKey);
