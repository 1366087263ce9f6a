// The blend kernels compared pixel for pixel on random images (fixed seeds):
// every vector level against the scalar reference, and the scalar reference
// against the pixman composites the draws used before. New draws join the
// table kDrawCases. The filter and transition kernels likewise: every vector
// level against the reference filters (table kEffectCases).
#include <algorithm>
#include <functional>
#include <random>

#include "graphics_test_util.h"
#include "platform/graphics/blend_kernels.h"
#include "platform/graphics/blend_rows.h"
#include "platform/graphics/effect_kernels.h"
#include "platform/graphics/pass_look.h"

namespace {

using namespace gfxtest;
using Platform::Handle;
using Platform::Internal::BlendKernels;
using Platform::Internal::BlendKernelsFor;
using Platform::Internal::RowBlend;
using Platform::Internal::RowOp;
using Platform::Internal::SimdLevel;

// The vector levels this CPU runs (the test checks those it can).
std::vector<SimdLevel> VectorLevels() {
  std::vector<SimdLevel> levels;
  for (SimdLevel l : {SimdLevel::kSse41, SimdLevel::kAvx2, SimdLevel::kAvx512})
    if (l <= Platform::Internal::DetectedSimdLevel()) levels.push_back(l);
  return levels;
}

// Pixels in runs of one kind, as images have them: fully transparent, opaque,
// translucent (premultiplied) and a few that are not validly premultiplied
// (colour above alpha), which the saturating sums must treat alike.
std::vector<uint32_t> RandomPixels(std::mt19937& rng, size_t count) {
  std::vector<uint32_t> out;
  while (out.size() < count) {
    const uint32_t kind = rng() % 10, run = 1 + rng() % 12;
    for (uint32_t i = 0; i < run && out.size() < count; ++i) {
      uint32_t a = kind < 3 ? 0 : kind < 6 ? 255 : rng() % 256;
      uint32_t p = a << 24;
      for (int c = 0; c < 24; c += 8) p |= (kind == 9 ? rng() % 256 : rng() % (a + 1)) << c;
      out.push_back(p);
    }
  }
  return out;
}

std::vector<uint8_t> RandomMask(std::mt19937& rng, size_t count) {
  std::vector<uint8_t> out;
  while (out.size() < count) {
    const uint32_t kind = rng() % 3, run = 1 + rng() % 20;
    for (uint32_t i = 0; i < run && out.size() < count; ++i)
      out.push_back(uint8_t(kind == 0 ? 0 : kind == 1 ? 255 : rng() % 256));
  }
  return out;
}

// An unscaled opaque source drawn over through a coverage (a transition's
// shape) takes its own path at the vector levels: rows of 96 pixels whose
// coverages differ from pixel to pixel (a pixel paired with its neighbour's
// coverage shows) and whose colour channels run through all 256 values;
// over the 256 rows each pixel takes every coverage.
TEST(BlendKernelTest, MaskedOpaqueOverMatchesTheScalarReferenceForEveryCoverage) {
  constexpr int kRow = 96;
  const BlendKernels& scalar = BlendKernelsFor(SimdLevel::kScalar);
  RowBlend b;
  b.op = RowOp::kOver;
  b.opaqueSource = true;
  b.scaled = false;
  for (SimdLevel level : VectorLevels()) {
    const BlendKernels& fast = BlendKernelsFor(level);
    for (int m = 0; m < 256; ++m) {
      std::vector<uint32_t> src(kRow), expected(kRow);
      for (int i = 0; i < kRow; ++i) {
        uint32_t s = 0, t = 0;
        for (int c = 0; c < 4; ++c) {
          s |= uint32_t((i * 3 + c + 7 * m) % 256) << (8 * c);
          t |= uint32_t((i * 3 + c + 5 * m + 17) % 256) << (8 * c);
        }
        src[size_t(i)] = s;
        expected[size_t(i)] = t;
      }
      std::vector<uint8_t> mask(kRow);
      for (int i = 0; i < kRow; ++i) mask[size_t(i)] = uint8_t((m + 11 * i) % 256);
      std::vector<uint32_t> got = expected;
      scalar.blendRow(expected.data(), src.data(), mask.data(), kRow, b);
      fast.blendRow(got.data(), src.data(), mask.data(), kRow, b);
      ASSERT_EQ(got, expected) << Platform::Internal::SimdLevelName(level) << " row " << m;
    }
  }
}

// The same path with coverage in blocks of eight or sixteen pixels (the
// groups the vector rows decide on whole): blocks covered whole, uncovered,
// partly covered, and whole or empty but for one byte, next to each other
// in every order.
TEST(BlendKernelTest, MaskedOpaqueOverMatchesTheScalarReferenceInCoverageBlocks) {
  std::mt19937 rng(4421);
  const BlendKernels& scalar = BlendKernelsFor(SimdLevel::kScalar);
  RowBlend b;
  b.op = RowOp::kOver;
  b.opaqueSource = true;
  for (SimdLevel level : VectorLevels()) {
    const BlendKernels& fast = BlendKernelsFor(level);
    for (int trial = 0; trial < 2000; ++trial) {
      const int block = trial % 2 ? 8 : 16, n = 64 + int(rng() % 100);
      std::vector<uint8_t> mask;
      while (int(mask.size()) < n) {
        const uint32_t kind = rng() % 5;
        for (int i = 0; i < block; ++i)
          mask.push_back(uint8_t(kind == 0 ? 0 : kind == 1 ? 255 : kind == 2 ? rng() % 256 : kind == 3 ? 255 : 0));
        if (kind >= 3) mask[mask.size() - 1 - rng() % unsigned(block)] = kind == 3 ? 254 : 1;
      }
      const std::vector<uint32_t> src = RandomPixels(rng, size_t(n));
      std::vector<uint32_t> expected = RandomPixels(rng, size_t(n)), got = expected;
      scalar.blendRow(expected.data(), src.data(), mask.data(), n, b);
      fast.blendRow(got.data(), src.data(), mask.data(), n, b);
      ASSERT_EQ(got, expected) << Platform::Internal::SimdLevelName(level) << " trial " << trial;
    }
  }
}

TEST(BlendKernelTest, BlendRowsMatchTheScalarReference) {
  std::mt19937 rng(2871);
  const BlendKernels& scalar = BlendKernelsFor(SimdLevel::kScalar);
  for (SimdLevel level : VectorLevels()) {
    const BlendKernels& fast = BlendKernelsFor(level);
    for (int trial = 0; trial < 3000; ++trial) {
      const int n = int(rng() % 70);
      RowBlend b;
      b.op = rng() % 2 ? RowOp::kAdd : RowOp::kOver;
      b.opaqueSource = rng() % 4 == 0;
      b.scaled = rng() % 2;
      for (uint8_t& f : b.factor) f = uint8_t(rng() % 4 == 0 ? 255 : rng() % 256);
      const bool masked = rng() % 2;
      std::vector<uint32_t> src = RandomPixels(rng, size_t(n) + 1);
      std::vector<uint32_t> expected = RandomPixels(rng, size_t(n) + 1);
      std::vector<uint8_t> mask = RandomMask(rng, size_t(n) + 1);
      std::vector<uint32_t> got = expected;
      scalar.blendRow(expected.data(), src.data(), masked ? mask.data() : nullptr, n, b);
      fast.blendRow(got.data(), src.data(), masked ? mask.data() : nullptr, n, b);
      ASSERT_EQ(got, expected) << Platform::Internal::SimdLevelName(level) << " trial " << trial
                               << " n " << n;
    }
  }
}

// Rows of a map's ground: long runs of opaque pixels (whole vector steps of
// them) broken now and then by a translucent or transparent pixel, drawn
// over plain or tinted, at full opacity and below it.
TEST(BlendKernelTest, OverOfOpaqueRunsMatchesTheScalarReference) {
  std::mt19937 rng(5120);
  const BlendKernels& scalar = BlendKernelsFor(SimdLevel::kScalar);
  for (SimdLevel level : VectorLevels()) {
    const BlendKernels& fast = BlendKernelsFor(level);
    for (int trial = 0; trial < 2000; ++trial) {
      const int n = 1 + int(rng() % 130);
      RowBlend b;
      b.scaled = rng() % 2;
      if (b.scaled)
        for (int c = 0; c < 3; ++c) b.factor[c] = uint8_t(rng() % 256);
      b.factor[3] = rng() % 3 == 0 ? uint8_t(rng() % 256) : 255;
      if (b.factor[3] < 255) b.scaled = true;
      std::vector<uint32_t> src(size_t(n) + 1);
      for (uint32_t& p : src) p = 0xFF000000u | (rng() & 0xFFFFFFu);
      const int breaks = int(rng() % 3);
      for (int k = 0; k < breaks; ++k) {
        const uint32_t a = rng() % 3 == 0 ? 0 : rng() % 255;
        uint32_t p = a << 24;
        for (int c = 0; c < 24; c += 8) p |= (rng() % (a + 1)) << c;
        src[rng() % size_t(n)] = p;
      }
      std::vector<uint32_t> expected = RandomPixels(rng, size_t(n) + 1), got = expected;
      scalar.blendRow(expected.data(), src.data(), nullptr, n, b);
      fast.blendRow(got.data(), src.data(), nullptr, n, b);
      ASSERT_EQ(got, expected) << Platform::Internal::SimdLevelName(level) << " trial " << trial << " n " << n
                               << " scaled " << b.scaled << " opacity " << int(b.factor[3]);
    }
  }
}

TEST(BlendKernelTest, FetchesMatchTheScalarReference) {
  std::mt19937 rng(5113);
  const BlendKernels& scalar = BlendKernelsFor(SimdLevel::kScalar);
  for (SimdLevel level : VectorLevels()) {
    const BlendKernels& fast = BlendKernelsFor(level);
    for (int trial = 0; trial < 2000; ++trial) {
      Platform::Internal::SourcePixels s;
      s.width = 1 + int(rng() % 23);
      s.height = 1 + int(rng() % 17);
      const int rowPixels = s.width + int(rng() % 3);
      std::vector<uint32_t> pixels = RandomPixels(rng, size_t(rowPixels) * s.height);
      s.bits = reinterpret_cast<const uint8_t*>(pixels.data());
      s.stride = rowPixels * 4;
      // Walks that start inside, on and beyond the edges, in every direction
      // and at scales from a fraction of a pixel to several pixels a step.
      auto coordinate = [&](int size) { return int32_t(rng() % uint32_t(size * 3 << 16)) - (size << 16); };
      auto step = [&] { return int32_t(rng() % (6 << 16)) - (3 << 16); };
      Platform::Internal::SourceWalk w{coordinate(s.width), coordinate(s.height), step(), step()};
      if (trial % 5 == 0) w.uy = 0;  // a plain stretch walks one row
      const int n = int(rng() % 60);
      std::vector<uint32_t> expected(size_t(n) + 1, 0x12345678u), got = expected;
      const bool bilinear = trial % 2;
      (bilinear ? scalar.fetchBilinear : scalar.fetchNearest)(expected.data(), s, w, n);
      (bilinear ? fast.fetchBilinear : fast.fetchNearest)(got.data(), s, w, n);
      ASSERT_EQ(got, expected) << Platform::Internal::SimdLevelName(level) << " trial " << trial
                               << (bilinear ? " bilinear" : " nearest");
    }
  }
}

TEST(BlendKernelTest, ColumnFetchesMatchTheScalarReference) {
  std::mt19937 rng(913);
  const BlendKernels& scalar = BlendKernelsFor(SimdLevel::kScalar);
  for (SimdLevel level : VectorLevels()) {
    const BlendKernels& fast = BlendKernelsFor(level);
    for (int trial = 0; trial < 1000; ++trial) {
      const int width = 1 + int(rng() % 40), n = int(rng() % 50);
      std::vector<uint32_t> row = RandomPixels(rng, size_t(width));
      // Columns of enlargements, mirrored ones, shrinks and random jumps.
      std::vector<int32_t> columns(size_t(n) + 1);
      const double step = (int(rng() % 9) - 4) / 2.5;
      double x = rng() % uint32_t(width);
      for (int32_t& c : columns) {
        c = trial % 4 == 3 ? int32_t(rng() % uint32_t(width)) : std::clamp(int32_t(x), 0, width - 1);
        x += step;
      }
      std::vector<uint32_t> expected(size_t(n) + 1, 0x12345678u), got = expected;
      scalar.fetchColumns(expected.data(), row.data(), width, columns.data(), n);
      fast.fetchColumns(got.data(), row.data(), width, columns.data(), n);
      ASSERT_EQ(got, expected) << Platform::Internal::SimdLevelName(level) << " trial " << trial;
    }
  }
}

// The rows' own point mapping gives what pixman's gives, result and
// refusal alike: maps of turned, zoomed and mirrored pictures, random
// entries of every size, points on and off the pixel grid, results beyond
// 32 bits.
TEST(BlendKernelTest, FixedPointMappingMatchesPixman) {
  std::mt19937 rng(3301);
  auto any32 = [&] { return int32_t(rng()); };
  int refused = 0;
  for (int trial = 0; trial < 200000; ++trial) {
    pixman_transform_t t;
    if (trial % 2) {
      pixman_f_transform f;
      const double angle = (rng() % 3600) / 1800.0 * 3.14159265358979, zoom = (1 + rng() % 400) / 100.0;
      f.m[0][0] = std::cos(angle) / zoom, f.m[0][1] = std::sin(angle) / zoom, f.m[0][2] = int(rng() % 2000) - 1000.25;
      f.m[1][0] = -std::sin(angle) / zoom, f.m[1][1] = std::cos(angle) / zoom, f.m[1][2] = int(rng() % 2000) - 1000.75;
      f.m[2][0] = 0, f.m[2][1] = 0, f.m[2][2] = 1;
      if (rng() % 4 == 0) f.m[0][0] = -f.m[0][0];
      ASSERT_TRUE(pixman_transform_from_pixman_f_transform(&t, &f));
    } else {
      for (auto& row : t.matrix)
        for (auto& m : row) m = rng() % 3 == 0 ? any32() : int32_t(rng() % (1 << 20)) - (1 << 19);
    }
    const pixman_fixed_t x = trial % 3 == 0 ? any32() : int32_t((rng() % 4000) << 16) - (2000 << 16) + (rng() % 2 ? 0x8000 : int32_t(rng() & 0xFFFF));
    const pixman_fixed_t y = trial % 3 == 0 ? any32() : int32_t((rng() % 4000) << 16) - (2000 << 16) + 0x8000;
    pixman_vector_t expected = {{x, y, 1 << 16}}, got;
    const bool expectedFits = pixman_transform_point_3d(&t, &expected);
    const bool gotFits = Platform::Internal::MapFixedPoint(t, x, y, &got);
    ASSERT_EQ(gotFits, expectedFits) << "trial " << trial;
    refused += !gotFits;
    if (expectedFits)
      for (int i = 0; i < 3; ++i) ASSERT_EQ(got.vector[i], expected.vector[i]) << "trial " << trial << " row " << i;
  }
  EXPECT_GT(refused, 100);  // results beyond 32 bits were among the cases
}

// ---- Whole draws through each path ----

constexpr int kTargetW = 97, kTargetH = 61, kImageW = 45, kImageH = 33;

struct DrawCase {
  const char* name;
  std::function<void(Handle image)> draw;
};

void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

// Each case sets its own blend state; the fixture resets it between paths.
const DrawCase kDrawCases[] = {
    {"alpha with opacity", [](Handle i) { Platform::SetBlendMode(1, 200); Platform::DrawImage(3, -2, i, true); }},
    {"alpha at full opacity", [](Handle i) { Platform::SetBlendMode(1, 255); Platform::DrawImage(60, 40, i, true); }},
    {"copy mode, alpha honoured", [](Handle i) { Platform::SetBlendMode(0, 255); Platform::DrawImage(-7, 5, i, true); }},
    {"copy mode, opaque", [](Handle i) { Platform::SetBlendMode(0, 90); Platform::DrawImage(11, 9, i, false); }},
    {"opaque with opacity", [](Handle i) { Platform::SetBlendMode(1, 77); Platform::DrawImage(11, 9, i, false); }},
    {"additive", [](Handle i) { Platform::SetBlendMode(2, 255); Platform::DrawImage(20, 30, i, true); }},
    {"additive with opacity", [](Handle i) { Platform::SetBlendMode(2, 131); Platform::DrawImage(-20, 3, i, true); }},
    {"unknown code blends as alpha", [](Handle i) { Platform::SetBlendMode(7, 180); Platform::DrawImage(1, 1, i, true); }},
    {"tinted", [](Handle i) {
       Platform::SetBlendMode(1, 255);
       Platform::SetDrawTint(200, 150, 100);
       Platform::DrawImage(5, 5, i, true);
     }},
    {"tinted with opacity, opaque source", [](Handle i) {
       Platform::SetBlendMode(1, 190);
       Platform::SetDrawTint(255, 0, 254);
       Platform::DrawImage(-3, 17, i, false);
     }},
    {"tinted additive", [](Handle i) {
       Platform::SetBlendMode(2, 200);
       Platform::SetDrawTint(30, 255, 120);
       Platform::DrawImage(50, 0, i, true);
     }},
    {"stretched nearest", [](Handle i) { Platform::SetBlendMode(1, 255); Platform::DrawImageStretched(-3, 2, 120, 80, i, true); }},
    {"stretched nearest, mirrored, opacity", [](Handle i) { Platform::SetBlendMode(1, 140); Platform::DrawImageStretched(90, 50, 7, -4, i, true); }},
    {"shrunk nearest", [](Handle i) { Platform::SetBlendMode(1, 255); Platform::DrawImageStretchedF(4.3, 2.6, 30.2, 19.9, i, true); }},
    {"stretched bilinear", [](Handle i) {
       Platform::SetSamplingMode(1);
       Platform::SetBlendMode(1, 210);
       Platform::DrawImageStretchedF(-5.5, 1.25, 131.0, 70.3, i, true);
     }},
    {"region flipped, bilinear, additive", [](Handle i) {
       Platform::SetSamplingMode(1);
       Platform::SetBlendMode(2, 255);
       Platform::DrawImageRegion(9, 4, 5, 3, 30, 25, i, true, true, true);
     }},
    {"rotated nearest", [](Handle i) { Platform::SetBlendMode(1, 255); Platform::DrawImageRotatedF(48, 30, 1.3, 0.4, i, true); }},
    {"rotated bilinear", [](Handle i) {
       Platform::SetSamplingMode(1);
       Platform::SetBlendMode(1, 255);
       Platform::DrawImageRotatedF(48, 30, 1.0, 0.3, i, true);
     }},
    {"rotated bilinear, scaled and mirrored, tinted", [](Handle i) {
       Platform::SetSamplingMode(1);
       Platform::SetBlendMode(1, 160);
       Platform::SetDrawTint(255, 128, 64);
       Platform::DrawImageRotated(40.5, 20.25, 10, 7, 2.7, -0.6, -2.2, i, true, true, false);
     }},
    {"rotated bilinear, opaque, additive", [](Handle i) {
       Platform::SetSamplingMode(1);
       Platform::SetBlendMode(2, 99);
       Platform::DrawImageRotatedF(10, 60, 0.8, 1.9, i, false);
     }},
    {"tinted copy of an opaque image (a toned frame)", [](Handle i) {
       Platform::SetBlendMode(0, 255);
       Platform::SetDrawTint(195, 255, 140);
       Platform::DrawImage(-6, 8, i, false);
     }},
    {"additive colour fill", [](Handle) {
       Platform::SetBlendMode(2, 255);
       Platform::DrawRect(-4, 3, 90, 70, 0xFF40A0F0u, true);
     }},
    {"additive colour fill, tinted, with opacity", [](Handle) {
       Platform::SetBlendMode(2, 170);
       Platform::SetDrawTint(255, 90, 200);
       Platform::DrawRect(5, -2, 200, 50, 0xC0FF30C8u, true);
     }},
    {"quad bilinear", [](Handle i) {
       Platform::SetSamplingMode(1);
       Platform::SetBlendMode(1, 230);
       Platform::DrawImageQuad(3, 2, 80, 10, 95, 58, -4, 44, i, true);
     }},
};

class BlendPathTest : public GraphicsTest, public ::testing::WithParamInterface<DrawCase> {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    Platform::Internal::ResizeBackBuffer(kTargetW, kTargetH);
    std::mt19937 rng(77 + uint32_t(std::string(GetParam().name).size()));
    background_ = RandomPixels(rng, size_t(kTargetW) * kTargetH);
    image_ = Platform::CreateRenderTarget(kImageW, kImageH, true);
    auto obj = Platform::Internal::LookupHandle<Platform::Internal::ImageObject>(
        image_, Platform::Internal::HandleKind::Image);
    ASSERT_TRUE(obj);
    pixman_image_t* p = obj->store->pixels;
    std::vector<uint32_t> px = RandomPixels(rng, size_t(kImageW) * kImageH);
    for (int y = 0; y < kImageH; ++y)
      for (int x = 0; x < kImageW; ++x) SetRawPixel(p, x, y, px[size_t(y) * kImageW + x]);
    layer_ = RandomMask(rng, size_t(kTargetW) * kTargetH);
  }
  void TearDown() override {
    Platform::Internal::SetPixmanBlends(false);
    Platform::Internal::SetBlendLevel(Platform::Internal::RequestedSimdLevel());
    Platform::DestroyMaskLayer();
    Platform::EnableMaskLayer(false);
    GraphicsTest::TearDown();
  }

  // The back buffer after the case's draw on the random background, with or
  // without the mask layer (random coverage).
  std::vector<uint32_t> Draw(bool pixman, SimdLevel level, bool masked) {
    Platform::Internal::SetPixmanBlends(pixman);
    Platform::Internal::SetBlendLevel(level);
    pixman_image_t* back = Platform::Internal::BackBufferPixels();
    for (int y = 0; y < kTargetH; ++y)
      for (int x = 0; x < kTargetW; ++x) SetRawPixel(back, x, y, background_[size_t(y) * kTargetW + x]);
    Platform::DestroyMaskLayer();
    Platform::EnableMaskLayer(masked);
    if (masked) {
      EXPECT_TRUE(Platform::CreateMaskLayer());
      pixman_image_t* cov = Platform::Internal::ActiveMaskCoverage();
      auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(cov));
      for (int y = 0; y < kTargetH; ++y)
        std::copy_n(layer_.data() + size_t(y) * kTargetW, kTargetW,
                    bits + size_t(y) * pixman_image_get_stride(cov));
    }
    Platform::SetBlendMode(0, 255);
    Platform::SetDrawTint(255, 255, 255);
    Platform::SetSamplingMode(0);
    GetParam().draw(image_);
    std::vector<uint32_t> out;
    for (int y = 0; y < kTargetH; ++y)
      for (int x = 0; x < kTargetW; ++x) out.push_back(RawPixel(back, x, y));
    return out;
  }


 public:
  static size_t Changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
  }

 protected:
  std::vector<uint32_t> background_;
  std::vector<uint8_t> layer_;
  Handle image_ = Platform::kNoHandle;
};

TEST_P(BlendPathTest, EveryPathDrawsTheSamePixels) {
  for (bool masked : {false, true}) {
    SCOPED_TRACE(masked ? "with the mask layer" : "without the mask layer");
    const std::vector<uint32_t> pixman = Draw(true, SimdLevel::kScalar, masked);
    const std::vector<uint32_t> scalar = Draw(false, SimdLevel::kScalar, masked);
    // The draw changed something, so the comparison means something.
    EXPECT_GT(Changed(scalar, background_), size_t(kTargetW));
    EXPECT_EQ(Changed(scalar, pixman), 0u) << "the scalar kernels differ from the pixman composite";
    for (SimdLevel level : VectorLevels()) {
      EXPECT_EQ(Changed(Draw(false, level, masked), scalar), 0u)
          << Platform::Internal::SimdLevelName(level) << " differs from the scalar kernels";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Draws, BlendPathTest, ::testing::ValuesIn(kDrawCases),
                         [](const ::testing::TestParamInfo<DrawCase>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

// ---- Filter and transition kernels ----

using Platform::Internal::ByteSpread;
using Platform::Internal::BlurWeights;
using Platform::Internal::EffectKernels;
using Platform::Internal::EffectKernelsFor;
using Platform::Internal::RuleLevels;

TEST(EffectKernelTest, BlurTapsMatchTheScalarKernel) {
  std::mt19937 rng(4021);
  const EffectKernels& scalar = EffectKernelsFor(SimdLevel::kScalar);
  for (SimdLevel level : VectorLevels()) {
    const EffectKernels& fast = EffectKernelsFor(level);
    for (int trial = 0; trial < 1500; ++trial) {
      // Symmetric weights that sum to 65536, up to the lanes' limits (a
      // centre from 2 to 65534, so the others reach 32767), odd and even
      // radii, some taps weightless.
      const int radius = 1 + int(rng() % 20), n = int(rng() % 70);
      std::vector<uint32_t> weight(size_t(2 * radius + 1));
      const uint32_t centre = trial % 9 == 0 ? 2 : trial % 9 == 1 ? 65534 : 2 + 2 * (rng() % 32767);
      uint32_t side = (65536 - centre) / 2;
      for (int j = radius; j >= 1; --j) {
        const uint32_t wj = j == 1 ? side : rng() % 3 == 0 ? 0 : rng() % (side + 1);
        weight[size_t(radius - j)] = weight[size_t(radius + j)] = wj;
        side -= wj;
      }
      weight[size_t(radius)] = centre;
      const BlurWeights w{radius, weight.data()};
      ASSERT_TRUE(Platform::Internal::BlurKernelFitsLanes(w));
      std::vector<std::vector<uint32_t>> rows;
      std::vector<const uint32_t*> taps;
      for (int k = 0; k <= 2 * radius; ++k) rows.push_back(RandomPixels(rng, size_t(n) + 1));
      for (const auto& row : rows) taps.push_back(row.data());
      std::vector<uint32_t> expected(size_t(n) + 1, 0x12345678u), got = expected;
      scalar.blurTaps(expected.data(), taps.data(), n, w);
      fast.blurTaps(got.data(), taps.data(), n, w);
      ASSERT_EQ(got, expected) << Platform::Internal::SimdLevelName(level) << " trial " << trial
                               << " radius " << radius << " n " << n;
    }
  }
}

TEST(EffectKernelTest, BlurWeightsOutsideTheLanesAreRefused) {
  std::vector<uint32_t> weight = {100, 65336, 100};
  EXPECT_TRUE(Platform::Internal::BlurKernelFitsLanes({1, weight.data()}));
  weight = {0, 65536, 0};  // a centre that does not split into two 16-bit halves
  EXPECT_FALSE(Platform::Internal::BlurKernelFitsLanes({1, weight.data()}));
  weight = {32768, 0, 32768};
  EXPECT_FALSE(Platform::Internal::BlurKernelFitsLanes({1, weight.data()}));
  weight = {100, 65336, 99};  // not symmetric: the taps cannot be folded
  EXPECT_FALSE(Platform::Internal::BlurKernelFitsLanes({1, weight.data()}));
}

// Every brightness, border and border width: the divisions of the vector
// kernels (a reciprocal in single precision or in 16 bits) must give the
// integer quotient everywhere.
TEST(EffectKernelTest, RuleOpacityMatchesTheScalarKernelEverywhere) {
  std::mt19937 rng(6007);
  std::vector<uint32_t> rule;
  for (uint32_t v = 0; v < 256; ++v) rule.push_back(0xFF000000u | v * 0x010101u);  // brightness v
  const std::vector<uint32_t> coloured = RandomPixels(rng, 45);
  rule.insert(rule.end(), coloured.begin(), coloured.end());
  const int n = int(rule.size());
  const EffectKernels& scalar = EffectKernelsFor(SimdLevel::kScalar);
  for (SimdLevel level : VectorLevels()) {
    const EffectKernels& fast = EffectKernelsFor(level);
    for (int width = 1; width <= 255; ++width) {
      for (int border = 0; border <= 255; ++border) {
        const RuleLevels levels{width, border * (255 + width)};
        std::vector<uint8_t> expected(size_t(n) + 1, 7), got = expected;
        scalar.ruleOpacity(expected.data(), rule.data(), n, levels);
        fast.ruleOpacity(got.data(), rule.data(), n, levels);
        ASSERT_EQ(got, expected) << Platform::Internal::SimdLevelName(level) << " width " << width
                                 << " border " << border;
      }
    }
  }
}

// Rows of every length up to three vector steps, ending a step exactly
// (a multiple of the lanes) or part way: the last step's masked stores
// write all of the row and nothing past it.
TEST(EffectKernelTest, RuleOpacityMatchesTheScalarKernelAtEveryRowLength) {
  std::mt19937 rng(6011);
  const std::vector<uint32_t> rule = RandomPixels(rng, 100);
  const EffectKernels& scalar = EffectKernelsFor(SimdLevel::kScalar);
  for (SimdLevel level : VectorLevels()) {
    const EffectKernels& fast = EffectKernelsFor(level);
    for (int n = 1; n <= 96; ++n) {
      for (const RuleLevels levels : {RuleLevels{1, 0}, RuleLevels{16, 40 * 271}, RuleLevels{255, 255 * 510}}) {
        std::vector<uint8_t> expected(size_t(n) + 1, 7), got = expected;
        scalar.ruleOpacity(expected.data(), rule.data(), n, levels);
        fast.ruleOpacity(got.data(), rule.data(), n, levels);
        ASSERT_EQ(got, expected) << Platform::Internal::SimdLevelName(level) << " n " << n << " width "
                                 << levels.width;
      }
    }
  }
}

TEST(EffectKernelTest, ByteSpreadsMatchTheScalarKernel) {
  std::mt19937 rng(2203);
  const EffectKernels& scalar = EffectKernelsFor(SimdLevel::kScalar);
  for (SimdLevel level : VectorLevels()) {
    const EffectKernels& fast = EffectKernelsFor(level);
    for (int trial = 0; trial < 1000; ++trial) {
      // Enlargements by factors from 1 to 6 and shrinks, to the row's end.
      const int width = 1 + int(rng() % 90), n = int(rng() % 200);
      std::vector<uint8_t> row(static_cast<size_t>(width));
      for (uint8_t& b : row) b = uint8_t(rng());
      std::vector<int32_t> columns(size_t(n) + 1);
      for (int i = 0; i <= n; ++i) columns[size_t(i)] = int32_t(int64_t(i) * width / std::max(n, 1));
      if (trial % 3 == 0)
        for (int i = 0; i <= n; ++i) columns[size_t(i)] = std::min(width - 1, int32_t(i * (1 + trial % 5) / 3));
      columns.pop_back();
      const ByteSpread spread = Platform::Internal::MakeByteSpread(columns, width);
      std::vector<uint8_t> expected(size_t(n) + 1, 7), got = expected;
      for (int i = 0; i < n; ++i) expected[size_t(i)] = row[size_t(columns[size_t(i)])];
      std::vector<uint8_t> fromScalar = got;
      scalar.spreadBytes(fromScalar.data(), row.data(), spread);
      ASSERT_EQ(fromScalar, expected) << "trial " << trial;
      fast.spreadBytes(got.data(), row.data(), spread);
      ASSERT_EQ(got, expected) << Platform::Internal::SimdLevelName(level) << " trial " << trial;
    }
  }
}

// Colour shifts of random opaque and translucent pixels and of every grey,
// with hues near and far, both hue modes, and saturation and brightness at
// and beyond their ends.
TEST(EffectKernelTest, HsbRowsMatchTheScalarKernel) {
  std::mt19937 rng(8123);
  std::vector<uint32_t> pixels = RandomPixels(rng, 3000);
  for (uint32_t v = 0; v < 256; ++v) pixels.push_back(0xFF000000u | v * 0x010101u);
  for (int k = 0; k < 3000; ++k) pixels.push_back(0xFF000000u | (rng() & 0xFFFFFFu));
  const int hues[] = {0, 30, -40, 180, -180, 359, 360, 720, -725, 100000, -2147483647};
  const int levels[] = {0, 1, -1, 40, -40, 255, -255, 300, -300};
  const EffectKernels& scalar = EffectKernelsFor(SimdLevel::kScalar);
  for (SimdLevel level : VectorLevels()) {
    const EffectKernels& fast = EffectKernelsFor(level);
    for (int trial = 0; trial < 200; ++trial) {
      Platform::Internal::HsbShift shift;
      shift.absolute = trial % 3 == 0;
      shift.hue = trial % 4 == 3 ? int(rng() % 721) - 360 : hues[rng() % std::size(hues)];
      shift.saturation = std::clamp(levels[rng() % std::size(levels)], -255, 255) / 255.0;
      shift.brightness = std::clamp(levels[rng() % std::size(levels)], -255, 255) / 255.0;
      const int start = int(rng() % 40), n = int(rng() % 300);
      std::vector<uint32_t> expected(pixels.begin() + start, pixels.begin() + start + n + 1), got = expected;
      if (trial % 2) std::rotate(expected.begin(), expected.begin() + n / 2, expected.end());
      got = expected;
      scalar.hsbRow(expected.data(), n, shift);
      fast.hsbRow(got.data(), n, shift);
      ASSERT_EQ(got, expected) << Platform::Internal::SimdLevelName(level) << " trial " << trial;
    }
    // Every colour of a coarse grid of the cube, at shifts a game uses.
    std::vector<uint32_t> cube;
    for (uint32_t r = 0; r < 256; r += 3)
      for (uint32_t g = 0; g < 256; g += 5)
        for (uint32_t b = 0; b < 256; b += 7) cube.push_back(0xFF000000u | (r << 16) | (g << 8) | b);
    for (int hue : {0, 30, -90, 200}) {
      Platform::Internal::HsbShift shift;
      shift.hue = hue;
      shift.saturation = -40 / 255.0;
      shift.brightness = 20 / 255.0;
      std::vector<uint32_t> expected = cube, got = cube;
      scalar.hsbRow(expected.data(), int(cube.size()), shift);
      fast.hsbRow(got.data(), int(cube.size()), shift);
      ASSERT_EQ(got, expected) << Platform::Internal::SimdLevelName(level) << " hue " << hue;
    }
  }
}

// The colours of the cube where a shift's exact values sit on or near the
// edges the vector kernels' cheaper arithmetic must respect, worked out in
// whole numbers here: a channel exactly half-way between two integers (or
// within 1e-4 of it), the hue exactly on a sector boundary or on the wrap
// at 360 degrees, the saturation clamped to exactly 0 or 1.
struct HsbEdgeColours {
  std::vector<uint32_t> ties, nearTies, sectorEdges, saturationEdges;
};

HsbEdgeColours FindHsbEdges(const Platform::Internal::HsbShift& shift, int hueSteps, int saturation, int brightness) {
  HsbEdgeColours found;
  constexpr size_t kKeep = 1000;
  auto keep = [](std::vector<uint32_t>& list, uint32_t c) {
    if (list.size() < kKeep) list.push_back(0xFF000000u | c);
  };
  // |numerator / denominator - (k + 1/2)| as a multiple of 1 / (2 denominator).
  auto halfWay = [](int64_t numerator, int64_t denominator) {
    return std::llabs(2 * numerator % (2 * denominator) - denominator);
  };
  const int64_t hue = ((hueSteps % 360) + 360) % 360;
  // About one colour in thirty-two, the steps between them mixed.
  for (uint32_t c = 0; c < (1u << 24); c += 1 + (c * 2654435761u >> 26)) {
    const int64_t r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
    const int64_t mx = std::max({r, g, b}), d = mx - std::min({r, g, b});
    const int64_t v = std::clamp<int64_t>(mx + brightness, 0, 255);
    const int64_t dl = 255 * std::max<int64_t>(mx, 1);
    const int64_t ns = std::clamp<int64_t>(255 * d + saturation * std::max<int64_t>(mx, 1), 0, dl);
    int64_t num = hue, t = 60;
    if (!shift.absolute) {
      const int64_t d1 = std::max<int64_t>(d, 1);
      t = 60 * d1;
      num = mx == r ? 60 * (g - b) : mx == g ? 60 * (b - r) + 2 * t : 60 * (r - g) + 4 * t;
      num += hue * d1;
      num = ((num % (6 * t)) + 6 * t) % (6 * t);
    }
    const int64_t nf = std::llabs(num % (2 * t) - t);
    const int64_t loTie = halfWay(v * (dl - ns), dl), midTie = halfWay(v * (dl * t - ns * nf), dl * t);
    if (loTie == 0 || midTie == 0) keep(found.ties, c);
    else if (loTie * 10000 < 2 * dl || midTie * 10000 < 2 * dl * t) keep(found.nearTies, c);
    if (ns > 0 && num % t == 0) keep(found.sectorEdges, c);
    if (d > 0 && (255 * d + saturation * mx == 0 || 255 * d + saturation * mx == dl)) keep(found.saturationEdges, c);
  }
  return found;
}

TEST(EffectKernelTest, HsbRowsMatchTheScalarKernelAtTheRoundingEdges) {
  struct ShiftCase {
    bool absolute;
    int hue, saturation, brightness;
  };
  const ShiftCase cases[] = {{false, 30, -40, 20}, {false, -150, 90, -60}, {false, 0, 17, -5},
                             {false, 200, -100, 255}, {true, 180, 40, 13}, {true, 45, -100, -30}};
  const EffectKernels& scalar = EffectKernelsFor(SimdLevel::kScalar);
  for (const ShiftCase& c : cases) {
    Platform::Internal::HsbShift shift;
    shift.absolute = c.absolute;
    shift.hue = c.hue;
    shift.saturation = c.saturation / 255.0;
    shift.brightness = c.brightness / 255.0;
    const HsbEdgeColours edges = FindHsbEdges(shift, c.hue, c.saturation, c.brightness);
    // Every shift here has exact ties among the cube's colours, the relative
    // ones sector edges too.
    ASSERT_GT(edges.ties.size(), 10u) << c.hue;
    if (!c.absolute) ASSERT_GT(edges.sectorEdges.size(), 10u) << c.hue;
    for (const std::vector<uint32_t>* list :
         {&edges.ties, &edges.nearTies, &edges.sectorEdges, &edges.saturationEdges}) {
      // Opaque, then premultiplied at alpha 200, in rows of odd length.
      for (uint32_t alpha : {255u, 200u}) {
        std::vector<uint32_t> row;
        for (uint32_t p : *list) {
          uint32_t q = (alpha << 24);
          for (int k = 0; k < 24; k += 8) q |= (((p >> k) & 0xFF) * alpha / 255) << k;
          row.push_back(q);
        }
        if (!row.empty()) row.pop_back();
        for (SimdLevel level : VectorLevels()) {
          std::vector<uint32_t> expected = row, got = row;
          scalar.hsbRow(expected.data(), int(row.size()), shift);
          EffectKernelsFor(level).hsbRow(got.data(), int(row.size()), shift);
          for (size_t i = 0; i < row.size(); ++i)
            ASSERT_EQ(got[i], expected[i]) << Platform::Internal::SimdLevelName(level) << " hue " << c.hue
                                           << " colour " << std::hex << row[i];
        }
      }
    }
  }
}

// The reference blur of an image: every row across with the row padded by
// its edge pixels, rounded to bytes, then every column down, done with the
// scalar row kernel.
std::vector<uint32_t> ReferenceBlur(std::vector<uint32_t> image, int w, int h, int stride, const BlurWeights& weights) {
  const EffectKernels& scalar = EffectKernelsFor(SimdLevel::kScalar);
  const int radius = weights.radius, count = 2 * radius + 1;
  std::vector<uint32_t> line(size_t(std::max(w, h) + 2 * radius)), out(line.size());
  std::vector<const uint32_t*> taps(static_cast<size_t>(count));
  auto pass = [&](int lines, int length, auto at) {
    for (int n = 0; n < lines; ++n) {
      for (int i = -radius; i < length + radius; ++i) line[size_t(i + radius)] = *at(n, std::clamp(i, 0, length - 1));
      for (int k = 0; k < count; ++k) taps[size_t(k)] = line.data() + k;
      scalar.blurTaps(out.data(), taps.data(), length, weights);
      for (int i = 0; i < length; ++i) *at(n, i) = out[size_t(i)];
    }
  };
  pass(h, w, [&](int y, int x) { return &image[size_t(y) * stride + x]; });
  pass(w, h, [&](int x, int y) { return &image[size_t(y) * stride + x]; });
  return image;
}

// The whole-image blur of the AVX-512 level against the reference's two
// passes (every row across, rounded to bytes, then every column down, edges
// repeated), done here with the scalar row kernel: sizes around its blocks
// of sixteen pixels, its bands of sixteen rows, its chunks of 32 and its
// ring of 64 rows, rows further apart than the width, every radius it
// takes, and weights at the lanes' ends (32767, 0) and lopsided ones.
// Images are mixed throughout, all opaque (the blur leaves alpha out), or
// opaque but for one to three transparent rows or pixels, so that chunks of
// either pass next to those must take alpha in again (a chunk wrongly taken
// for opaque keeps alpha 255 there).
TEST(EffectKernelTest, WholeImageBlurMatchesTheReferencePasses) {
  namespace Avx512 = Platform::Internal::EffectAvx512;
  std::vector<uint32_t> weight = {16384, 32767, 16385};
  if (!Avx512::BlurImageFits({1, weight.data()})) GTEST_SKIP() << "no AVX-512 VNNI on this CPU";
  struct Size {
    int w, h, stride;
  };
  const Size sizes[] = {{1, 1, 1},   {3, 2, 5},     {16, 16, 16},  {17, 33, 20},  {15, 130, 15},
                        {64, 65, 80}, {65, 129, 65}, {130, 17, 131}, {7, 300, 9},   {200, 260, 203}};
  std::mt19937 rng(5150);
  Platform::Internal::BlurScratch scratch;
  Platform::Internal::PassLook look;
  for (int trial = 0; trial < 40; ++trial) {
    const Size size = sizes[size_t(trial) % std::size(sizes)];
    const int radius = 1 + trial % 8, count = 2 * radius + 1;
    // 65536 shared out at random, some taps full (32767), some empty.
    weight.assign(size_t(count), 0);
    for (uint32_t left = 65536; left > 0;) {
      uint32_t& wk = weight[rng() % size_t(count)];
      const uint32_t add = std::min({left, 32767 - wk, rng() % 3 == 0 ? 32767u : 1 + uint32_t(rng() % 9000)});
      wk += add;
      left -= add;
    }
    if (trial % 3 == 0) {
      weight.assign(size_t(count), 65536 / uint32_t(count));
      weight[size_t(radius)] += 65536 % uint32_t(count);
    }
    const BlurWeights w{radius, weight.data()};
    ASSERT_TRUE(Avx512::BlurImageFits(w));
    std::vector<uint32_t> image = RandomPixels(rng, size_t(size.stride) * size.h);
    const int transparentRows = trial % 5 - 1;  // -1: mixed throughout
    if (transparentRows >= 0) {
      for (uint32_t& p : image) p |= 0xFF000000u;
      // A row or a single pixel anywhere, or next to the edge of a band of
      // sixteen rows or a block of sixteen columns.
      auto nearEdge = [&](int length) {
        const int edge = 16 * int(rng() % uint32_t(length / 16 + 1));
        return std::min(length - 1, rng() % 2 ? int(rng() % uint32_t(length)) : std::max(0, edge - int(rng() % 2)));
      };
      for (int k = 0; k < transparentRows; ++k) {
        const int y = nearEdge(size.h);
        if (rng() % 2) std::fill_n(image.begin() + ptrdiff_t(y) * size.stride, size.w, 0u);
        else image[size_t(y) * size.stride + size_t(nearEdge(size.w))] = 0;
      }
    }
    const std::vector<uint32_t> expected = ReferenceBlur(image, size.w, size.h, size.stride, w);
    Avx512::BlurImage(image.data(), size.stride, size.w, size.h, w, scratch, look);
    ASSERT_EQ(image, expected) << "trial " << trial << " size " << size.w << "x" << size.h << " radius " << radius
                               << " transparent rows or pixels " << transparentRows;
  }
}

// One transparent pixel in an opaque image, next to the edges of the
// blur's blocks of sixteen columns, chunks of 32 and bands of sixteen rows:
// every chunk of either pass that reads it must take alpha in.
TEST(EffectKernelTest, WholeImageBlurTakesAlphaInAroundATransparentPixel) {
  namespace Avx512 = Platform::Internal::EffectAvx512;
  std::vector<uint32_t> weight = {16384, 32767, 16385};
  if (!Avx512::BlurImageFits({1, weight.data()})) GTEST_SKIP() << "no AVX-512 VNNI on this CPU";
  const int width = 130, height = 70;
  std::mt19937 rng(77);
  std::vector<uint32_t> opaque = RandomPixels(rng, size_t(width) * height);
  Platform::Internal::BlurScratch scratch;
  Platform::Internal::PassLook look;
  for (uint32_t& p : opaque) p |= 0xFF000000u;
  for (int radius : {1, 8}) {
    weight.assign(size_t(2 * radius + 1), 65536 / uint32_t(2 * radius + 1));
    weight[size_t(radius)] += 65536 % uint32_t(2 * radius + 1);
    const BlurWeights w{radius, weight.data()};
    for (int x : {0, 15, 16, 31, 32, 63, 64, 96, 129})
      for (int y : {0, 15, 16, 31, 32, 69}) {
        std::vector<uint32_t> image = opaque;
        image[size_t(y) * width + size_t(x)] = 0;
        const std::vector<uint32_t> expected = ReferenceBlur(image, width, height, width, w);
        Avx512::BlurImage(image.data(), width, width, height, w, scratch, look);
        ASSERT_EQ(image, expected) << "radius " << radius << " transparent pixel " << x << ", " << y;
      }
  }
}

TEST(EffectKernelTest, WholeImageBlurRefusesWeightsOutsideItsLanes) {
  namespace Avx512 = Platform::Internal::EffectAvx512;
  std::vector<uint32_t> weight = {16384, 32767, 16385};
  if (!Avx512::BlurImageFits({1, weight.data()})) GTEST_SKIP() << "no AVX-512 VNNI on this CPU";
  weight = {16384, 32768, 16384};  // a weight past a signed 16-bit lane
  EXPECT_FALSE(Avx512::BlurImageFits({1, weight.data()}));
  weight = {16384, 32767, 16386};  // a sum past 65536 could reach the fourth byte
  EXPECT_FALSE(Avx512::BlurImageFits({1, weight.data()}));
  weight.assign(19, 3449);  // radius 9: wider than the walks are built for
  weight[9] += 5;
  EXPECT_FALSE(Avx512::BlurImageFits({9, weight.data()}));
  weight.assign(17, 3855);
  weight[8] += 1;
  EXPECT_TRUE(Avx512::BlurImageFits({8, weight.data()}));
}

// ---- Whole filters and transitions at each level ----

constexpr int kRuleSmallW = 20, kRuleSmallH = 13, kRuleLargeW = 70, kRuleLargeH = 50;

struct EffectImages {
  Handle image, ruleSame, ruleSmall, ruleLarge, sub;
};

struct EffectCase {
  const char* name;
  std::function<void(const EffectImages&)> run;
};

void PrintTo(const EffectCase& c, std::ostream* os) { *os << c.name; }

const EffectCase kEffectCases[] = {
    {"blur, narrow kernel", [](const EffectImages& e) { Platform::FilterImage(e.image, Platform::kFilterGauss, 8, 250); }},
    {"blur, wide kernel", [](const EffectImages& e) { Platform::FilterImage(e.image, Platform::kFilterGauss, 16, 800); }},
    {"blur, widest kernel", [](const EffectImages& e) { Platform::FilterImage(e.image, Platform::kFilterGauss, 32, 1600); }},
    {"blur, odd radius", [](const EffectImages& e) { Platform::FilterImage(e.image, Platform::kFilterGauss, 14, 900); }},
    {"blur, kernel wider than the image", [](const EffectImages& e) { Platform::FilterImage(e.image, Platform::kFilterGauss, 120, 5000); }},
    // 150 taps each side: more than the vector kernels hold, so the plain kernel's.
    {"blur reaching past the vector kernels' taps", [](const EffectImages& e) { Platform::FilterImage(e.image, Platform::kFilterGauss, 400, 5000); }},
    {"blur of a sub-image", [](const EffectImages& e) { Platform::FilterImage(e.sub, Platform::kFilterGauss, 16, 600); }},
    {"blur too faint to move a pixel", [](const EffectImages& e) { Platform::FilterImage(e.image, Platform::kFilterGauss, 8, 1); }},
    {"blur, radius 1 of even weights", [](const EffectImages& e) { Platform::FilterImage(e.image, Platform::kFilterGauss, 2, 1000); }},
    {"blur, radius 5, steep", [](const EffectImages& e) { Platform::FilterImage(e.image, Platform::kFilterGauss, 10, 170); }},
    {"colour shift, relative", [](const EffectImages& e) { Platform::FilterImage(e.image, Platform::kFilterHsb, 0, 30, -40, 20); }},
    {"colour shift, absolute, grey", [](const EffectImages& e) { Platform::FilterImage(e.image, Platform::kFilterHsb, 1, 200, -255, 0); }},
    {"colour shift of a sub-image", [](const EffectImages& e) { Platform::FilterImage(e.sub, Platform::kFilterHsb, 0, -150, 90, -60); }},
    {"transition, rule of the same size", [](const EffectImages& e) {
       Platform::SetBlendMode(1, 255);
       Platform::DrawImageWithTransition(3, -2, e.image, true, e.ruleSame, 100, 64);
     }},
    {"transition, enlarged rule, opaque capture", [](const EffectImages& e) {
       Platform::SetBlendMode(1, 255);
       Platform::DrawImageWithTransition(0, 0, e.image, false, e.ruleSmall, 170, 1);
     }},
    {"transition, shrunk rule, opacity", [](const EffectImages& e) {
       Platform::SetBlendMode(1, 120);
       Platform::DrawImageWithTransition(60, 30, e.image, true, e.ruleLarge, 40, 255);
     }},
    {"transition at its start, every pixel covered", [](const EffectImages& e) {
       Platform::SetBlendMode(1, 255);
       Platform::DrawImageWithTransition(2, 3, e.image, false, e.ruleSmall, 0, 255);
     }},
    {"transition from the first border", [](const EffectImages& e) {
       Platform::SetBlendMode(1, 255);
       Platform::DrawImageWithTransition(-9, 20, e.image, false, e.ruleSmall, 0, 90);
     }},
    {"transition at a late border, tinted", [](const EffectImages& e) {
       Platform::SetBlendMode(1, 255);
       Platform::SetDrawTint(90, 255, 200);
       Platform::DrawImageWithTransition(10, 5, e.image, true, e.ruleSame, 150, 100);
     }},
    {"transition, additive, rule of a sub-image", [](const EffectImages& e) {
       Platform::SetBlendMode(2, 255);
       Platform::DrawImageWithTransition(30, 12, e.image, true, e.sub, 128, 17);
     }},
    // Modes the blend rows do not take: the shape's rows go to an image.
    {"transition, subtractive, enlarged rule", [](const EffectImages& e) {
       Platform::SetBlendMode(3, 255);
       Platform::DrawImageWithTransition(5, 9, e.image, true, e.ruleSmall, 60, 80);
     }},
    {"transition, multiplied, partly off the target", [](const EffectImages& e) {
       Platform::SetBlendMode(4, 200);
       Platform::DrawImageWithTransition(-11, -7, e.image, false, e.ruleLarge, 90, 30);
     }},
};

class EffectPathTest : public GraphicsTest, public ::testing::WithParamInterface<EffectCase> {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    Platform::Internal::ResizeBackBuffer(kTargetW, kTargetH);
    std::mt19937 rng(311 + uint32_t(std::string(GetParam().name).size()));
    background_ = RandomPixels(rng, size_t(kTargetW) * kTargetH);
    images_.image = Filled(kImageW, kImageH, rng, &imagePixels_);
    std::vector<uint32_t> unused;
    images_.ruleSame = Filled(kImageW, kImageH, rng, &unused);
    images_.ruleSmall = Filled(kRuleSmallW, kRuleSmallH, rng, &unused);
    images_.ruleLarge = Filled(kRuleLargeW, kRuleLargeH, rng, &unused);
    images_.sub = Platform::CreateSubImage(7, 4, 30, 21, images_.image);
    ASSERT_NE(images_.sub, Platform::kNoHandle);
    layer_ = RandomMask(rng, size_t(kTargetW) * kTargetH);
  }
  void TearDown() override {
    Platform::Internal::SetBlendLevel(Platform::Internal::RequestedSimdLevel());
    Platform::DestroyMaskLayer();
    Platform::EnableMaskLayer(false);
    GraphicsTest::TearDown();
  }

  static pixman_image_t* PixelsOf(Handle h) {
    auto obj = Platform::Internal::LookupHandle<Platform::Internal::ImageObject>(
        h, Platform::Internal::HandleKind::Image);
    return obj ? obj->store->pixels : nullptr;
  }

  static void Fill(pixman_image_t* p, int w, int h, const std::vector<uint32_t>& px) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) SetRawPixel(p, x, y, px[size_t(y) * w + x]);
  }

  static Handle Filled(int w, int h, std::mt19937& rng, std::vector<uint32_t>* px) {
    const Handle image = Platform::CreateRenderTarget(w, h, true);
    *px = RandomPixels(rng, size_t(w) * h);
    if (pixman_image_t* p = PixelsOf(image)) Fill(p, w, h, *px);
    return image;
  }

  // The image's and the back buffer's pixels after the case ran at a level
  // on the random image and background, with or without the mask layer.
  std::vector<uint32_t> Run(SimdLevel level, bool masked) {
    Platform::Internal::SetBlendLevel(level);
    Fill(PixelsOf(images_.image), kImageW, kImageH, imagePixels_);
    pixman_image_t* back = Platform::Internal::BackBufferPixels();
    Fill(back, kTargetW, kTargetH, background_);
    Platform::DestroyMaskLayer();
    Platform::EnableMaskLayer(masked);
    if (masked) {
      EXPECT_TRUE(Platform::CreateMaskLayer());
      pixman_image_t* cov = Platform::Internal::ActiveMaskCoverage();
      auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(cov));
      for (int y = 0; y < kTargetH; ++y)
        std::copy_n(layer_.data() + size_t(y) * kTargetW, kTargetW,
                    bits + size_t(y) * pixman_image_get_stride(cov));
    }
    Platform::SetDrawTarget(Platform::kBackBuffer);
    Platform::SetBlendMode(0, 255);
    Platform::SetDrawTint(255, 255, 255);
    GetParam().run(images_);
    std::vector<uint32_t> out;
    for (int y = 0; y < kImageH; ++y)
      for (int x = 0; x < kImageW; ++x) out.push_back(RawPixel(PixelsOf(images_.image), x, y));
    for (int y = 0; y < kTargetH; ++y)
      for (int x = 0; x < kTargetW; ++x) out.push_back(RawPixel(back, x, y));
    return out;
  }

  std::vector<uint32_t> Initial() const {
    std::vector<uint32_t> out = imagePixels_;
    out.insert(out.end(), background_.begin(), background_.end());
    return out;
  }

  std::vector<uint32_t> background_, imagePixels_;
  std::vector<uint8_t> layer_;
  EffectImages images_{};
};

TEST_P(EffectPathTest, EveryLevelGivesTheReferencePixels) {
  const bool faint = std::string(GetParam().name).find("faint") != std::string::npos;
  for (bool masked : {false, true}) {
    SCOPED_TRACE(masked ? "with the mask layer" : "without the mask layer");
    const std::vector<uint32_t> reference = Run(SimdLevel::kScalar, masked);
    // The effect changed something, so the comparison means something.
    if (!faint) EXPECT_GT(BlendPathTest::Changed(reference, Initial()), size_t(kImageW));
    for (SimdLevel level : VectorLevels()) {
      EXPECT_EQ(BlendPathTest::Changed(Run(level, masked), reference), 0u)
          << Platform::Internal::SimdLevelName(level) << " differs from the reference";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectPathTest, ::testing::ValuesIn(kEffectCases),
                         [](const ::testing::TestParamInfo<EffectCase>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
