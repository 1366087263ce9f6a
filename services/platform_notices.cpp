// The platform's notices, worded from the catalogue.
#include "services/platform_notices.h"

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"

std::string WordPlatformNotice(Platform::Notice notice) {
  using Notice = Platform::Notice;
  const char* why = nullptr;  // why no window could open
  switch (notice) {
    case Notice::NoDisplayNamed:
      why = TranslateText("ディスプレイがありません(DISPLAY も WAYLAND_DISPLAY も設定されていません)");
      break;
    case Notice::DisplayNotReached: why = TranslateText("ディスプレイに接続できません"); break;
    case Notice::OnlyInvisibleDisplay:
      why = TranslateText("DISPLAY や WAYLAND_DISPLAY のディスプレイに接続できません：見えないビデオドライバーしか使えません");
      break;
    case Notice::DisplayWithoutScreen: why = TranslateText("ディスプレイがありません：ディスプレイに画面がありません"); break;
    case Notice::WindowNotMade: return TranslateText("ウィンドウを作れません");
    case Notice::WindowNotDrawn: return TranslateText("ウィンドウに描画できません");
    case Notice::PadsUnavailable: return TranslateText("ゲームパッドを使えません");
    case Notice::NoAudioDevice: return TranslateText("音声出力デバイスを開けませんでした。音なしで動きます");
  }
  if (!why) return {};
  // Two texts of the catalogue at once: the second lookup keeps the first
  // (each thread keeps its last 30 results).
  return FormatCatalogText(TranslateText("ウィンドウを開けません：%s。RUNNER_HEADLESS=1 ならウィンドウなしで動きます"), why);
}

std::string WordMessageBoxButton(Platform::MessageBoxButton button) {
  using Button = Platform::MessageBoxButton;
  switch (button) {
    case Button::Cancel: return TranslateText("キャンセル");
    case Button::Yes: return TranslateText("はい");
    case Button::No: return TranslateText("いいえ");
    case Button::Ok: break;
  }
  return TranslateText("OK");
}
