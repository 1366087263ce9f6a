// Test-side writer of tiny movies: one solid colour per frame, encoded with
// FFmpeg's own encoders (MPEG-4 in AVI and MP4, MPEG-1, Ogg Theora, and PNG
// frames with an alpha channel in QuickTime), with a sine tone as their sound
// when asked (PCM in AVI and QuickTime, AAC in MP4, MP2 in MPEG-1, Vorbis in
// Ogg).
#pragma once

#include <cstdint>
#include <vector>

namespace moviefiles {

enum class Format { Mpeg4Avi, Mpeg4Mp4, Mpeg1, OggTheora, PngAlphaMov };

struct MovieSpec {
  Format format = Format::Mpeg4Avi;
  int width = 32, height = 32;
  // Frames per second (MPEG-1 accepts only its standard rates: 24, 25, 30,
  // 50, 60).
  int framesPerSecond = 10;
  // Keyframe distance in frames.
  int keyframeInterval = 4;
  // One 0xRRGGBB colour per frame; for PngAlphaMov 0xAARRGGBB, straight
  // (not premultiplied) colour with its opacity.
  std::vector<uint32_t> frameColors;
  // A mono sine tone of this pitch for as long as the frames last; 0: no
  // sound stream.
  int toneHz = 0;
  double toneAmplitude = 0.5;  // of full scale
  int toneSampleRate = 44100;
  // How long the tone lasts; 0: as long as the frames.
  int toneMs = 0;
};

// The file's bytes; empty when the encoder or muxer is missing.
std::vector<uint8_t> SolidColorMovie(const MovieSpec& recipe);

// The containers besides AVI that movies come in, each with a file name and
// a frame rate it takes.
struct ContainerCase {
  Format format;
  const char* name;
  int fps;
};
inline constexpr ContainerCase kOtherContainers[] = {
    {Format::Mpeg4Mp4, "a.mp4", 10}, {Format::Mpeg1, "b.mpg", 25}, {Format::OggTheora, "c.ogv", 10}};

}  // namespace moviefiles
