// The message and choice windows: closing releases the contexts waiting on them.
#include "presentation/message_window.h"

#include "interpreter/event_context.h"
#include "platform/handles.h"
#include "presentation/runtime_state.h"

namespace {
// A choice result is the selected row + 2 (0 and 1 belong to other branches).
constexpr int32_t kChoiceResultOffset = 2;
}  // namespace

MessageWindow* g_MessageWindow = nullptr;
ChoiceWindow* g_ChoiceWindow = nullptr;

void MessageWindow::LoadCursorImage() {}
// Closing with no waiter, or closing twice, only resets state: the waiter pointer is null after
// the first call, so no context is touched again.
void MessageWindow::Close() {
  open = false;
  RuntimeState& state = g_RuntimeState;
  state.pendingMessageText.clear();
  // The wait is cleared before the pointer is dropped, because the next line gives up this
  // function's only way to reach the context.
  if (state.messageWaiter) state.messageWaiter->waitMessage = 0;
  state.messageWaiter = nullptr;
  state.messageWaiterMode = -1;
}
void MessageWindow::Update() {}
void MessageWindow::Draw() {}

void ChoiceWindow::LoadImages() { imagesLoaded = true; }
void ChoiceWindow::ReleaseImages() { imagesLoaded = false; }
void ChoiceWindow::Open() { open = true; }
void ChoiceWindow::Close() {
  open = false;
  RuntimeState& state = g_RuntimeState;
  EventContext* waiter = state.choiceWaiter;
  if (waiter) {
    // A slot outside 0 to kBranchResultSlots - 1 stores no result, yet the waiter is still
    // released below. Row 0 stores 2, and the forced close's row 100 stores 102.
    if (state.choiceWaiterSlot >= 0 && state.choiceWaiterSlot < kBranchResultSlots)
      waiter->branchResult[static_cast<size_t>(state.choiceWaiterSlot)] = selectedRow + kChoiceResultOffset;
    waiter->waitMessage = 0;
  }
  state.pendingChoiceText.clear();
  state.choiceWaiter = nullptr;
  state.choiceWaiterSlot = -1;
  state.choiceCursorRow = -1;
}
void ChoiceWindow::Update() {}
void ChoiceWindow::Draw() {}
