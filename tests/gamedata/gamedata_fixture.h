// A fresh temporary game folder per test, with the loaders' global state set
// back to known values.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalogue/ui_language.h"
#include "gamedata/data_file.h"
#include "gamedata/format_settings.h"
#include "platform/files.h"
#include "platform/system.h"
#include "services/error_report.h"
#include "services/fatal_error.h"
#include "services/game_globals.h"
#include "services/text/text_encoding.h"
#include "shell/errors/error_box.h"
#include "tests/support/game_file_writer.h"

class GameDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = Platform::ReadCurrentFolder();
    std::string pattern = (std::filesystem::temp_directory_path() / "gamedata_test_XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    ASSERT_NE(mkdtemp(buffer.data()), nullptr);
    folder_ = buffer.data();
    ASSERT_TRUE(Platform::ChangeCurrentFolder(folder_));
    // The game's folder, as the start sets it: archives are looked for
    // below it only.
    Platform::SetGameFolder(folder_);
    std::filesystem::create_directories(folder_ + "/Data/BasicData");
    std::filesystem::create_directories(folder_ + "/Data/MapData");
    Platform::InvalidateFolderCache();
    g_FormatSettings = DefaultFormatSettings();
    g_LocaleIndex = 1;
    g_UiLanguage = 0;
    Platform::ClearRecordedMessageBoxes();
    ClearRecordedErrorReports();
    ClearFatalShutdownRequest();
    SetErrorBoxShowsReports(false);
  }
  void TearDown() override {
    Platform::ChangeCurrentFolder(previous_);
    Platform::SetGameFolder("");
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    Platform::InvalidateFolderCache();
    // Tests that play the program's start set the executable's folder to
    // their own; the next test must not write into a removed folder.
    g_ExeFolder.clear();
    g_FormatSettings = DefaultFormatSettings();
    g_LocaleIndex = 1;
    g_UiLanguage = 0;
    ClearFatalShutdownRequest();
  }

  // Writes a file relative to the test folder.
  void Put(const std::string& relativePath, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(gamefiles::WriteFileBytes(folder_ + "/" + relativePath, bytes));
    Platform::InvalidateFolderCache();
  }
  bool Exists(const std::string& relativePath) const {
    return std::filesystem::exists(folder_ + "/" + relativePath);
  }
  std::vector<uint8_t> ReadFile(const std::string& relativePath) const {
    std::ifstream in(folder_ + "/" + relativePath, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  size_t BoxCount() const { return Platform::RecordedMessageBoxes().size(); }
  std::u16string LastBoxText() const {
    const auto& boxes = Platform::RecordedMessageBoxes();
    return boxes.empty() ? std::u16string() : boxes.back().text;
  }
  std::u16string LastBoxCaption() const {
    const auto& boxes = Platform::RecordedMessageBoxes();
    return boxes.empty() ? std::u16string() : boxes.back().caption;
  }

  // The last message box holds exactly this UTF-8 text and caption.
  void ExpectLastBox(const std::string& text, const std::string& caption) {
    ASSERT_GT(BoxCount(), 0u);
    EXPECT_EQ(LastBoxText(), std::u16string(Utf8ToWide(text)));
    EXPECT_EQ(LastBoxCaption(), std::u16string(Utf8ToWide(caption)));
  }

  std::string folder_;
  std::string previous_;
};

// The header forms and text kinds every loader must read.
struct FileForm {
  HeaderForm form;
  std::array<uint8_t, 3> seeds;
  bool utf8;
  const char* label;
};
inline const std::vector<FileForm>& AllFileForms() {
  static const std::vector<FileForm> forms = {
      {HeaderForm::Plain, {0, 0, 0}, false, "plain_unchecked_codepage"},
      {HeaderForm::Plain, {7, 0, 0}, true, "plain_checked_utf8"},
      {HeaderForm::Extended, {3, 200, 17}, false, "extended_codepage"},
      {HeaderForm::Extended, {99, 1, 250}, true, "extended_utf8"},
      {HeaderForm::Scrambled, {41, 42, 43}, false, "scrambled_codepage"},
      {HeaderForm::Scrambled, {5, 0, 0}, true, "scrambled_utf8_one_seed"},
      {HeaderForm::Scrambled, {0, 0, 0}, false, "scrambled_zero_seeds"},
  };
  return forms;
}
inline gamefiles::HeaderOptions HeaderFor(const FileForm& f) {
  gamefiles::HeaderOptions h;
  h.form = f.form;
  h.seeds = f.seeds;
  h.utf8 = f.utf8;
  return h;
}

// Japanese text that needs the code page conversion.
inline const std::string kJapanese = "テスト・マップ名";
