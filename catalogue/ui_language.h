// The interface language of built-in texts.
#pragma once

#include <cstdint>

enum class UiLanguage : int32_t { Japanese = 0, English = 1 };

// 0 Japanese, anything else English (a game's data may store any value).
extern int32_t g_UiLanguage;

inline bool UiIsJapanese() { return g_UiLanguage == 0; }
