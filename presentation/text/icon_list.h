// The icons that text shows inline (g_IconList): loaded from the icon list
// file "BasicData/EncodedIconList.xxxxx" or, without it, from the files named
// "icon???.png" and "icon????.png" in BasicData.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/handles.h"

// Icon numbers run 0..9999.
inline constexpr int32_t kMaxIcons = 10000;

struct IconList {
  std::vector<Platform::Handle> handles;  // by icon number, 0 none
  std::vector<int32_t> widths, heights;   // kMaxIcons entries each

  int32_t Count() const { return static_cast<int32_t>(handles.size()); }
  // The handle of an icon, 0 when there is none.
  Platform::Handle Handle(int32_t number) const;
  // Releases every icon graphic and empties the lists.
  void Release();
};

extern IconList g_IconList;

// The icon number of a list line or a file name: the decimal value of its
// characters 5 to 8; -1 when the line is shorter or has no digits there.
int32_t IconNumberOf(const std::string& name);
