// The windows' side of a text block: taking and emptying a text, layout and
// drawing at the natural size, and the rows of a choice.
#include "presentation/windows/window_text.h"

#include "gamedata/runtime_state.h"
#include "presentation/windows/choice_window.h"
#include "presentation/windows/message_window.h"

int64_t HeldWindowStringBytes() {
  const RuntimeState& state = g_RuntimeState;
  size_t bytes = state.pendingMessageText.size() + state.lastMessageText.size() + state.pendingChoiceText.size();
  for (const std::string& row : state.choiceRowTexts) bytes += row.size();
  for (const TextBlock* block : {g_MessageWindow ? &g_MessageWindow->textBlock : nullptr,
                                 g_ChoiceWindow ? &g_ChoiceWindow->textBlock : nullptr})
    if (block)
      bytes += block->sourceText.size() + block->restartedSource.size() + block->workingText.size() +
               static_cast<size_t>(HeldLineMetricBytes(*block));
  return static_cast<int64_t>(bytes);
}

void TakeWindowText(TextBlock& block, const std::string& text) {
  block.restartedSource.clear();
  block.sourceText = text;
}

void ClearWindowText(TextBlock& block) {
  // The text and the copy the layout walks leave with their room (a clear
  // keeps a string's room: a closed message of 64 MB held two copies that
  // nothing counted).
  std::string().swap(block.sourceText);
  std::string().swap(block.workingText);
}

void LayOutWindowText(TextBlock& block) { DrawTextBlock(block, false, 0.0, 1.0, 1.0); }

void DrawWindowText(TextBlock& block) { DrawTextBlock(block, true, 0.0, 1.0, 1.0); }

bool ChoiceRowLaidOut(const TextBlock& block, int32_t row) {
  return row >= 0 && static_cast<size_t>(row) < block.lineTops.size();
}

int32_t ChoiceRowHeight(const TextBlock& block, int32_t row) {
  if (!ChoiceRowLaidOut(block, row) || static_cast<size_t>(row) >= block.lineHeights.size()) return 0;
  return block.lineHeights[static_cast<size_t>(row)];
}

int32_t ChoiceRowTop(const TextBlock& block, int32_t row) {
  return ChoiceRowLaidOut(block, row) ? block.lineTops[static_cast<size_t>(row)] : 0;
}
