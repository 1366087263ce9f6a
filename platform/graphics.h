// Images, draw targets and drawing.
//
// Every image is a handle (see platform/handles.h). Pixels are kept as
// premultiplied 32-bit ARGB. The draw target is the back buffer
// (kBackBuffer) or a render target; every draw goes to the current target
// and honours the current blend mode and parameter, the draw tint, the
// sampling mode and, while it is enabled, the mask layer.
//
// Coordinates are target pixels with (0, 0) at the top left. Rectangles
// given as (x1, y1, x2, y2) include x1 and y1 and exclude x2 and y2.
//
// Colours are packed with PackColor. Only the low 24 bits (0xRRGGBB) count:
// every colour argument is drawn opaque (the blend parameter gives the
// opacity), so a plain 0x00RRGGBB value works as well as PackColor's
// 0xFFRRGGBB.
//
// Failures: creators return kNoHandle (-1); other operations return false
// (or -1 where an int is returned) and change nothing. A stale or wrong
// handle is never an error beyond that. LastImageFailure() tells why the last
// load or decode failed, as a kind the layers above put in words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/handles.h"

namespace Platform {

// ---- Colours and draw state ----

// 0xFFRRGGBB from channels (each clamped to 0..255).
uint32_t PackColor(int red, int green, int blue);

// Blend codes the callers pass to SetBlendMode.
enum BlendModeCode : int {
  kBlendNone = 0,         // copy (a transparent draw still honours alpha)
  kBlendAlpha = 1,        // alpha blending
  kBlendAdd = 2,          // additive
  kBlendSubtract = 3,     // subtractive
  kBlendMultiply = 4,     // dest x src
  kBlendInvertSource = 10,  // source colours inverted, then alpha-blended
  kBlendMultiplyAlpha = 11, // dest x src, weighted by source alpha
};
// Sets the blend mode and its parameter (0..255, clamped): the parameter
// scales the source's opacity (ignored by kBlendNone). Unknown codes blend
// like kBlendAlpha.
void SetBlendMode(int mode, int parameter);
void GetBlendMode(int* mode, int* parameter);

// Per-channel multiplier of the source colour (each 0..255, clamped).
void SetDrawTint(int red, int green, int blue);

// 0 nearest pixel; any other value bilinear.
void SetSamplingMode(int mode);
int GetSamplingMode();

// ---- Load-time settings ----

// When on, pure black (0, 0, 0) pixels of images without an alpha channel
// load fully transparent. Off by default.
void SetColorKeyTransparency(bool enabled);
// When on, LoadImageFromFile also reads "<name>_a.<ext>" beside the file and
// takes its brightness as the image's alpha. Off by default.
void SetAlphaFileLoading(bool enabled);
// Accepted for compatibility: palette images are always expanded.
void SetPaletteImageKeeping(bool enabled);

// ---- Images ----

// Decodes a PNG, JPEG, BMP or TIFF image from memory. When alphaData is not
// null its brightness becomes the alpha channel (it must decode to the same
// size). mirror flips the image left to right. textureHint is accepted and
// ignored.
Handle CreateImageFromMemory(const void* data, size_t size, const void* alphaData = nullptr,
                             size_t alphaSize = 0, bool textureHint = true, bool mirror = false);
// Decodes into an existing image (its sub-images see the new pixels).
// Returns false and keeps the old pixels when decoding fails.
bool RecreateImageFromMemory(const void* data, size_t size, Handle image,
                             const void* alphaData = nullptr, size_t alphaSize = 0,
                             bool textureHint = true, bool mirror = false);
// Reads a game file through the file layer and decodes it.
Handle LoadImageFromFile(const std::string& utf8Path, bool noTexture = false);
// Reads a game file again into an existing image (sub-images stay valid).
bool ReloadImageFile(const std::string& utf8Path, Handle image, bool mirror = false);

// A blank image (cleared: transparent black with alpha, else opaque black).
Handle CreateBlankImage(int width, int height, bool withAlpha = false);
// An image that can be a draw target (cleared like CreateBlankImage).
Handle CreateRenderTarget(int width, int height, bool withAlpha = false);
// A view of a region of an image that shares its pixels. The region is
// clipped to the parent; kNoHandle when nothing is left. The view stays
// valid after the parent is released.
Handle CreateSubImage(int x, int y, int width, int height, Handle parent);

// Width and height of an image (or the back buffer). 0 on success, -1 (and
// nothing written) for an invalid handle.
int GetImageSize(Handle image, int* width, int* height);
// Live image handles (images, sub-images, render targets, rule images).
int CountImageHandles();
// Pixels held by live images: each pixel store counted once, however many
// sub-images share it.
int64_t CountImagePixels();
void ReleaseAllImages();

// ---- Draw targets ----

// Makes an image created by CreateRenderTarget or CreateBlankImage (not a
// sub-image), or kBackBuffer, the draw target. False for anything else.
// Releasing the current target makes the back buffer the target again.
bool SetDrawTarget(Handle target);
Handle GetDrawTarget();
// Clears the draw target (or the given area of it) to black (to transparent
// on an image with alpha).
void ClearTarget();
void ClearTarget(int x1, int y1, int x2, int y2);
// Clears the whole back buffer, whatever the draw target.
void ClearWholeTarget();
// Copies (x1, y1)-(x2, y2) of the draw target into the image at its (0, 0).
bool CopyTargetToImage(int x1, int y1, int x2, int y2, Handle image);
// A copy of rows y1 to y2 (excluded) of the draw target that the platform
// keeps itself, outside every image handle and image total (the screen
// under the error band): KeepTargetRows takes it, reusing the room of the
// last one; RestoreTargetRows puts it back, pixel for pixel, onto a target
// of the size it was taken from. False without a target, or for the restore
// when the target's size differs.
bool KeepTargetRows(int y1, int y2);
bool RestoreTargetRows();

// ---- CPU images ----

Handle CreateCpuImage(int width, int height);
bool CopyTargetToCpuImage(int x1, int y1, int x2, int y2, Handle cpuImage);
Handle CreateImageFromCpuImage(Handle cpuImage);
bool DestroyCpuImage(Handle cpuImage);
void ReleaseAllCpuImages();

// ---- Saving ----

// Writes the region (x1, y1)-(x2, y2) of an image as PNG (compression
// 0..9). False when the file could not be written.
bool SaveImageAsPng(Handle image, int x1, int y1, int x2, int y2, const std::string& utf8Path,
                    int compression = 6);
// The same PNG in memory, for files that go through the game's file writer.
bool EncodeImageAsPng(Handle image, int x1, int y1, int x2, int y2, std::vector<uint8_t>* bytes,
                      int compression = 6);
// Writes the region of the draw target as JPEG (quality 0..100; subsampling
// 2x1 chroma when true, else 2x2).
bool SaveTargetAsJpeg(int x1, int y1, int x2, int y2, const std::string& utf8Path, int quality = 85,
                      bool sample2x1 = true);
// The same JPEG in memory, for files that go through the game's file writer.
bool EncodeTargetAsJpeg(int x1, int y1, int x2, int y2, std::vector<uint8_t>* bytes, int quality = 85,
                        bool sample2x1 = true);

// ---- Image draws ----
// transparent: the image's alpha channel counts; when false the image is
// drawn opaque. flipX / flipY mirror the image.

bool DrawImage(int x, int y, Handle image, bool transparent);
// Stretches the whole image onto (x1, y1)-(x2, y2); x2 < x1 or y2 < y1
// mirror it.
bool DrawImageStretched(int x1, int y1, int x2, int y2, Handle image, bool transparent);
bool DrawImageStretchedF(double x1, double y1, double x2, double y2, Handle image, bool transparent);
// Draws the source region (srcX, srcY, width, height) at (x, y).
bool DrawImageRegion(int x, int y, int srcX, int srcY, int width, int height, Handle image,
                     bool transparent, bool flipX = false, bool flipY = false);
// Stretches the source region onto (x1, y1)-(x2, y2).
bool DrawImageRegionStretched(int x1, int y1, int x2, int y2, int srcX, int srcY, int srcWidth,
                              int srcHeight, Handle image, bool transparent);
// Scales by (scaleX, scaleY) and turns by angle (radians, clockwise on
// screen) about the image point (pivotX, pivotY), which lands on (x, y).
bool DrawImageRotated(double x, double y, double pivotX, double pivotY, double scaleX,
                      double scaleY, double angle, Handle image, bool transparent,
                      bool flipX = false, bool flipY = false);
// The same about the image centre with one scale.
bool DrawImageRotatedF(double x, double y, double scale, double angle, Handle image,
                       bool transparent, bool flipX = false, bool flipY = false);
// DrawImageRotated with float arguments (the same result).
bool DrawImageRotatedFast(float x, float y, float pivotX, float pivotY, float scaleX, float scaleY,
                          float angle, Handle image, bool transparent, bool flipX = false,
                          bool flipY = false);
// Maps the image onto a quadrilateral: corners top-left, top-right,
// bottom-right, bottom-left (two affine triangles).
bool DrawImageQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                   Handle image, bool transparent);
// Fills (x1, y1)-(x2, y2) with copies of the image scaled by scale; the
// tile grid starts offsetX, offsetY source pixels (times scale) right and
// down of the top left corner, and the pattern is turned by angle
// (radians) about the rectangle's centre.
bool DrawImageTiled(int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale,
                    double angle, Handle image, bool transparent);
// Draws the image at (x, y) through a rule image (grey levels 0..255,
// stretched over the image): border 0 draws every pixel, 255 none; as the
// border rises, pixels with low rule values disappear first, with a soft
// edge borderWidth (1..255) grey levels wide.
bool DrawImageWithTransition(int x, int y, Handle image, bool transparent, Handle ruleImage,
                             int border, int borderWidth);
// Loads a rule image (an image handle; its brightness is the rule).
Handle LoadTransitionImage(const std::string& utf8Path);

// ---- Shapes (colour from PackColor) ----

// Filled, or a one-pixel outline of the rectangle.
void DrawRect(int x1, int y1, int x2, int y2, uint32_t color, bool filled);
// A line from (x1, y1) up to but not including (x2, y2); thickness above 1
// draws a band of that width.
void DrawLineSegment(int x1, int y1, int x2, int y2, uint32_t color, int thickness = 1);
void DrawTri(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, bool filled);
// Ellipse centred on pixel (cx, cy) with radii rx, ry (pixel (cx + rx, cy)
// is on it). The outline is thickness pixels wide.
void DrawEllipse(int cx, int cy, int rx, int ry, uint32_t color, bool filled, int thickness = 1);

// ---- Filters (in place on an image's pixels) ----

enum FilterKind : int {
  kFilterGauss = 1,   // p1 kernel width in pixels (8, 16, 32), p2 strength (100 ~ 1 pixel)
  kFilterHsb = 5,     // p1 0 relative / 1 absolute hue, p2 hue (degrees), p3 saturation
                      // (-255..255), p4 brightness (-255..255)
  kFilterInvert = 6,  // no parameters
  kFilterLevel = 7,   // p1 input min, p2 input max, p3 gamma (100 = 1.0), p4 output min,
                      // p5 output max (0..255)
};
// False for no image, an unknown kind, or a pass stopped half way by a
// request to end the program (the image is then half filtered: the run is
// ending, and nothing may show or store it).
bool FilterImage(Handle image, int kind, int p1 = 0, int p2 = 0, int p3 = 0, int p4 = 0,
                 int p5 = 0);

// ---- The mask layer ----
// One screen-sized layer; where it holds 1 drawing is blocked, where it
// holds 0 drawing passes. It affects draws only while enabled.

// (Re)creates the layer at the back buffer's size, filled with 0. Masking
// stays as enabled or disabled as it was.
bool CreateMaskLayer();
bool FillMaskLayer(int value);
void EnableMaskLayer(bool enabled);
bool IsMaskLayerEnabled();
void DestroyMaskLayer();
// Loads a mask image: a pixel is 1 (white) when its brightness is 128 or
// more, else 0 (black). Returns a Mask handle.
Handle LoadMaskImage(const std::string& utf8Path);
int QueryMaskSize(Handle mask, int* width, int* height);
// Writes a mask image into the layer at (x, y). mode 0: its white pixels
// are see-through, the black ones write 0 (drawing passes there); mode 1:
// its black pixels are see-through, the white ones write 1.
bool StampMask(int x, int y, Handle mask, int mode);
void ReleaseAllMasks();
// The layer's values, a byte a pixel (1 blocks drawing, 0 passes), row by
// row; false (nothing read) when there is no layer.
bool ReadMaskLayer(std::vector<uint8_t>* values, int* width, int* height);
// Writes values read by ReadMaskLayer into the layer from its top left, as
// much of them as the layer covers; false when there is no layer.
bool WriteMaskLayer(const std::vector<uint8_t>& values, int width, int height);

// Why an image or a movie could not be had. The platform names the kind and
// the data that goes with it; the words the player reads are the
// catalogue's, in the game's language, so none are made here.
enum class ImageFailureKind {
  None,
  NoSuchFile,        // the file is not there
  CannotOpen,        // it is there and cannot be opened
  FileTooLarge,      // larger than any file an image is read from
  ReadShort,         // the read ended before the file's end
  Empty,             // no bytes, or too few for any format
  UnknownFormat,     // no decoder takes it
  NoPixels,          // its width or height is 0
  TooLarge,          // width x height past the largest image taken
  Cut,               // format's data ends early
  Damaged,           // format's decoder refused the data
  Unsupported,       // a form of format that no decoder here takes (number: a bit depth, or 0)
  AlphaSizeDiffers,  // the companion alpha file's size is not the image's
  OutOfMemory,
  Stopped,           // a request to end the program stopped the decode
  NotAnImageHandle,  // the handle to load into is no whole image
  NotAMovie,         // no movie container that is taken, or none that reads
  NoVideoStream,     // a movie without a video stream a decoder takes
};
struct ImageFailure {
  ImageFailureKind kind = ImageFailureKind::None;
  std::string format;           // "PNG", "JPEG", "BMP", "TIFF", or a movie codec's own name
  bool alphaFile = false;       // the failure is the companion alpha file's ("_a")
  int64_t width = 0, height = 0;  // TooLarge, NoPixels
  int number = 0;               // Unsupported
};

// Why the last image load or decode failed (kind None after a success).
ImageFailure LastImageFailure();

}  // namespace Platform
