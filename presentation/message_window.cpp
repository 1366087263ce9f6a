#include "presentation/message_window.h"

#include "platform/handles.h"

MessageWindow* g_MessageWindow = nullptr;
ChoiceWindow* g_ChoiceWindow = nullptr;

void MessageWindow::LoadCursorImage() {}
void MessageWindow::Close() { open = false; }
void MessageWindow::Update() {}
void MessageWindow::Draw() {}

void ChoiceWindow::LoadImages() { imagesLoaded = true; }
void ChoiceWindow::ReleaseImages() { imagesLoaded = false; }
void ChoiceWindow::Open() { open = true; }
void ChoiceWindow::Close() { open = false; }
void ChoiceWindow::Update() {}
void ChoiceWindow::Draw() {}
