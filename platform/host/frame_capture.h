// Copies of presented frames. Internal to platform/host.
#pragma once

#include <pixman.h>

#include "platform/host/host_state.h"

namespace Platform::Host {

// Copies the pixels of an image into a frame record.
void CaptureFrame(pixman_image_t* image, int64_t index, CapturedFrame* frame);
// Writes a captured frame as an opaque PNG.
bool WriteCapturedFramePng(const CapturedFrame& frame, const char* utf8Path);

}  // namespace Platform::Host
