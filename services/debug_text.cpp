#include "services/debug_text.h"

#include "services/text/text_encoding.h"

std::string g_DebugText;
int32_t g_DebugWindowOpen = 0;
int32_t g_DebugWindowDirty = 0;

void AppendDebugText(const std::string& utf8) {
  g_DebugText += Utf8ToGameText(utf8, CurrentLocaleName());
  g_DebugWindowDirty = 1;
}

bool AppendDebugTextIfOpen(const std::string& utf8) {
  if (g_DebugWindowOpen != 1) return false;
  AppendDebugText(utf8);
  return true;
}

bool ClearDebugTextIfOpen() {
  if (g_DebugWindowOpen != 1) return false;
  g_DebugText.clear();
  g_DebugWindowDirty = 1;
  return true;
}
