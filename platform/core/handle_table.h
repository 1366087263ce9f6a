// The one table behind every platform handle. Internal to platform/.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/handles.h"

namespace Platform::Internal {

enum class HandleKind {
  Image,      // graphics, sub-images, render targets
  CpuImage,   // CPU-side images
  Font,
  Sound,
  Music,
  File,       // open read files
  FileSearch,
  RawFile,
  RawFind,
  Mask,
  Movie,
  TextEntry,
};

// Base of everything a handle can own. The destructor frees the resource.
struct HandleObject {
  virtual ~HandleObject() = default;
};

// Registers an object and returns its new handle: never 0 nor a live one's
// number; a released number comes back only once the 2^31 - 2 numbers have
// all been handed out.
Handle RegisterHandle(HandleKind kind, std::shared_ptr<HandleObject> object);

// Where the next handle's number is sought (tests reach the largest numbers
// through it).
void SetNextHandleForTesting(Handle next);

// The object of a live handle of the given kind, or null. The shared pointer
// keeps the object alive while the caller uses it, even if another thread
// releases the handle meanwhile.
std::shared_ptr<HandleObject> LookupHandleObject(Handle handle, HandleKind kind);

template <typename T>
std::shared_ptr<T> LookupHandle(Handle handle, HandleKind kind) {
  return std::static_pointer_cast<T>(LookupHandleObject(handle, kind));
}

// Kind of a live handle; false when the handle is not live.
bool HandleKindOf(Handle handle, HandleKind* kind);

// Releases every live handle of one kind (ReleaseAllImages and the like).
void ReleaseAllOfKind(HandleKind kind);

// Number of live handles of one kind.
int CountHandlesOfKind(HandleKind kind);
// The objects of every live handle of one kind (in no particular order).
std::vector<std::shared_ptr<HandleObject>> ObjectsOfKind(HandleKind kind);

// Called after a handle is released, before its object is dropped, so that a
// group can forget state tied to it (for instance a draw target that was
// released). At most one hook per kind.
using ReleaseHook = void (*)(Handle handle);
void SetReleaseHook(HandleKind kind, ReleaseHook hook);

}  // namespace Platform::Internal
