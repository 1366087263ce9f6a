#include "platform/core/handle_table.h"

#include <cstdint>
#include <vector>

namespace Platform::Internal {
namespace {

struct Entry {
  HandleKind kind;
  std::shared_ptr<HandleObject> object;
};

struct Table {
  std::mutex lock;
  std::unordered_map<Handle, Entry> entries;
  Handle next = 1;
  ReleaseHook hooks[static_cast<int>(HandleKind::TextEntry) + 1] = {};
  // Live handles of each kind, kept as they come and go: every picture show
  // asks for the images' count, and walking the table for it made a show
  // cost as much as the images held.
  int counts[static_cast<int>(HandleKind::TextEntry) + 1] = {};
};

// The largest number handed out; the one after it is 1.
constexpr Handle kLargestHandle = INT32_MAX - 1;

Handle FollowingHandle(Handle h) { return h >= kLargestHandle ? 1 : h + 1; }

Table& TheTable() {
  static Table table;
  return table;
}

}  // namespace

Handle RegisterHandle(HandleKind kind, std::shared_ptr<HandleObject> object) {
  if (!object) return kNoHandle;
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  // Numbers are handed out in order, so a released handle finds nothing for
  // as long as numbers remain. Past the largest they start again at 1,
  // passing over those still live: a game drawing cut pictures or text
  // icons makes a handle for each every frame, and once 2^31 had been made
  // (days of play) every new image, sound and font was refused.
  if (t.entries.size() >= static_cast<size_t>(kLargestHandle)) return kNoHandle;
  Handle h = t.next;
  while (t.entries.count(h) != 0) h = FollowingHandle(h);
  t.next = FollowingHandle(h);
  t.entries.emplace(h, Entry{kind, std::move(object)});
  ++t.counts[static_cast<int>(kind)];
  return h;
}

std::shared_ptr<HandleObject> LookupHandleObject(Handle handle, HandleKind kind) {
  if (handle <= 0) return nullptr;
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.entries.find(handle);
  if (it == t.entries.end() || it->second.kind != kind) return nullptr;
  return it->second.object;
}

bool HandleKindOf(Handle handle, HandleKind* kind) {
  if (handle <= 0) return false;
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.entries.find(handle);
  if (it == t.entries.end()) return false;
  if (kind) *kind = it->second.kind;
  return true;
}

void ReleaseAllOfKind(HandleKind kind) {
  Table& t = TheTable();
  std::vector<std::pair<Handle, std::shared_ptr<HandleObject>>> dropped;
  ReleaseHook hook;
  {
    std::lock_guard<std::mutex> guard(t.lock);
    hook = t.hooks[static_cast<int>(kind)];
    for (auto it = t.entries.begin(); it != t.entries.end();) {
      if (it->second.kind == kind) {
        dropped.emplace_back(it->first, std::move(it->second.object));
        it = t.entries.erase(it);
        --t.counts[static_cast<int>(kind)];
      } else {
        ++it;
      }
    }
  }
  // Objects are destroyed outside the lock: a destructor may release others.
  if (hook) {
    for (auto& d : dropped) hook(d.first);
  }
  dropped.clear();
}

void SetNextHandleForTesting(Handle next) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  t.next = next;
}

int CountHandlesOfKind(HandleKind kind) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  return t.counts[static_cast<int>(kind)];
}

std::vector<std::shared_ptr<HandleObject>> ObjectsOfKind(HandleKind kind) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  std::vector<std::shared_ptr<HandleObject>> objects;
  for (auto& e : t.entries)
    if (e.second.kind == kind) objects.push_back(e.second.object);
  return objects;
}

void SetReleaseHook(HandleKind kind, ReleaseHook hook) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  t.hooks[static_cast<int>(kind)] = hook;
}

}  // namespace Platform::Internal

namespace Platform {

bool ReleaseHandle(Handle handle) {
  using namespace Internal;
  if (handle <= 0) return false;
  Table& t = TheTable();
  std::shared_ptr<HandleObject> object;
  ReleaseHook hook = nullptr;
  {
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.entries.find(handle);
    if (it == t.entries.end()) return false;
    hook = t.hooks[static_cast<int>(it->second.kind)];
    --t.counts[static_cast<int>(it->second.kind)];
    object = std::move(it->second.object);
    t.entries.erase(it);
  }
  if (hook) hook(handle);
  object.reset();
  return true;
}

}  // namespace Platform
