// The reasons images and movies fail, worded from the catalogue.
#include "services/image_causes.h"

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"

namespace {

// Words the failure itself and ignores alphaFile; WordImageFailure puts that prefix around the
// result.
std::string WordOwnFailure(const Platform::ImageFailure& failure) {
  using Kind = Platform::ImageFailureKind;
  // Borrowed from the failure's own string, so it is good only during this call; the %s texts
  // below take a C string.
  const char* format = failure.format.c_str();
  switch (failure.kind) {
    case Kind::None: return {};
    case Kind::NoSuchFile: return TranslateText("ファイルがありません");
    case Kind::CannotOpen: return TranslateText("ファイルを開けません");
    case Kind::FileTooLarge: return TranslateText("ファイルが大きすぎて、画像として読み込めません");
    case Kind::ReadShort: return TranslateText("ファイルを最後まで読み込めませんでした");
    case Kind::Empty: return TranslateText("データが空か、短すぎます");
    case Kind::UnknownFormat: return TranslateText("不明な画像形式です");
    case Kind::NoPixels:
      return FormatCatalogText(TranslateText("画像に画素がありません(%I64d x %I64d)"), failure.width, failure.height);
    case Kind::TooLarge:
      return FormatCatalogText(TranslateText("画像が大きすぎます(%I64d x %I64d)"), failure.width, failure.height);
    case Kind::Cut: return FormatCatalogText(TranslateText("%s のデータが途中で切れています"), format);
    case Kind::Damaged: return FormatCatalogText(TranslateText("%s のデータが壊れています"), format);
    case Kind::Unsupported:
      // The translated text takes the depth first and the format second. Number 16 with format
      // "PNG" names both; number 0 or below leaves the depth out and names only the format.
      return failure.number > 0
                 ? FormatCatalogText(TranslateText("ビット深度 %d の %s には対応していません"), failure.number, format)
                 : FormatCatalogText(TranslateText("この種類の %s には対応していません"), format);
    case Kind::AlphaSizeDiffers: return TranslateText("大きさが画像と違います");
    case Kind::OutOfMemory: return TranslateText("メモリが足りません");
    case Kind::Stopped: return TranslateText("プログラムの終了のため中断しました");
    case Kind::NotAnImageHandle: return TranslateText("読み込み先が画像ではありません");
    case Kind::NotAMovie: return TranslateText("動画ファイルとして読み込めません");
    case Kind::NoVideoStream: return TranslateText("デコードできる映像がありません");
  }
  // Reached only by a kind that has no case above; its empty text reads the same as Kind::None.
  return {};
}

}  // namespace

std::string WordImageFailure(const Platform::ImageFailure& failure) {
  const std::string why = WordOwnFailure(failure);
  // An empty reason returns before the prefix is added; otherwise Kind::None with alphaFile set
  // would give a prefix with nothing behind it instead of "".
  if (why.empty() || !failure.alphaFile) return why;
  return FormatCatalogText(TranslateText("アルファ画像(_a)：%s"), why.c_str());
}
