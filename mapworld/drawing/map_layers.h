// The panorama behind the map and the fog over it: one image each, repeated
// in both directions, moved by a steady speed and a parallax share of the
// map's scroll, and shaken with the map.
#pragma once

#include <cstdint>
#include <string>

class MapLayer {
 public:
  enum class Kind { Panorama, Fog };

  explicit MapLayer(Kind kind) : kind_(kind) {}

  int32_t number = -1;  // the number last applied: -1 none, -2 an image by file
  int32_t entry = -1;   // graphic-cache entry, -1 none
  int32_t width = kNoImageSize, height = kNoImageSize;
  int32_t offsetX = 0, offsetY = 0;  // eighths of a pixel
  int32_t accumX = 0, accumY = 0;    // eighths of a pixel

  // Number -1, entry -1, every other field 0.
  void Reset();
  // Loads the image of the settings' number (a System database row, or the
  // file setting for -2).
  void ApplyNumber();
  // Loads the image the file setting names (a file name, or a settings text
  // of file, speed x, speed y and parallax lines).
  void LoadFile();
  // One frame of movement.
  void UpdateScroll();
  void Draw();

 private:
  static constexpr int32_t kNoImageSize = 2;
  bool IsFog() const { return kind_ == Kind::Fog; }
  int32_t& SettingNumber() const;
  std::string& SettingFile() const;
  int32_t& SpeedX() const;
  int32_t& SpeedY() const;
  int32_t& Parallax() const;
  uint8_t& FileChanged() const;
  uint8_t& NumberChanged() const;
  bool TakeImage(const std::string& name);

  Kind kind_;
};

extern MapLayer* g_PanoramaLayer;
extern MapLayer* g_FogLayer;
