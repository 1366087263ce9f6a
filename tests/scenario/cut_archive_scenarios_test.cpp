// A game whose BasicData folder is packed as one archive, copied cut short
// at several points: inside the archive's header, inside its table (stored
// compressed or plain) and inside a member. The start says under the box
// why Game.dat cannot be read, in the box's language: a cut or damaged
// copy, never a wrong key nor nothing at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "gamedata/archive/archive_format.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/archive_writer.h"

namespace cutarchive {
namespace {

namespace fs = std::filesystem;
using Environment = std::vector<std::pair<std::string, std::string>>;

class CutArchiveScenario : public scenario::ScenarioTest {
 protected:
  // The BasicData folder's files as archive members, Game.dat last (so that
  // its data ends where the data does).
  std::vector<archivefiles::Member> BasicDataMembers() const {
    std::vector<archivefiles::Member> members;
    const std::string root = folder_ + "Data/BasicData/";
    for (const auto& item : fs::directory_iterator(root)) {
      if (!item.is_regular_file()) continue;
      archivefiles::Member m;
      m.path = item.path().filename().string();
      std::ifstream in(item.path(), std::ios::binary);
      m.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      members.push_back(std::move(m));
    }
    std::stable_partition(members.begin(), members.end(),
                          [](const archivefiles::Member& m) { return m.path != "Game.dat"; });
    return members;
  }
};

// The bytes of a compressed table's own header (the weights of its Huffman
// stage and the codes of its LZ header), in an archive without a key: the
// fewest of the table's bytes that give the LZ header.
size_t TableHeaderBytes(const std::vector<uint8_t>& whole, const archive::ArchiveHeader& header) {
  const uint8_t* table = whole.data() + header.headerBlockOffset;
  const size_t tableBytes = whole.size() - header.headerBlockOffset;
  std::vector<uint8_t> lz;
  uint64_t stated = 0;
  size_t bytes = 0;
  while (bytes < tableBytes && !archive::HuffmanStreamHead(table, bytes, archive::kLzHeaderBytes, &lz, &stated)) ++bytes;
  return bytes;
}

// "@" stands for the game folder.
std::string InFolder(std::string text, const std::string& folder) {
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) text.replace(at, 1, folder);
  return text;
}

TEST_F(CutArchiveScenario, AnArchiveCutShortIsToldAsACutCopyAtEveryPoint) {
  ASSERT_TRUE(WriteGame(scenario::BasicGame()));
  const std::vector<archivefiles::Member> members = BasicDataMembers();
  ASSERT_FALSE(members.empty());
  ASSERT_EQ(members.back().path, "Game.dat");
  fs::remove_all(folder_ + "Data/BasicData");
  const uint64_t gameDatBytes = members.back().bytes.size();
  const Environment english = {{"LC_ALL", "en_US.UTF-8"}}, japanese = {{"LC_ALL", "ja_JP.UTF-8"}};
  const std::string said = "@Data/BasicData/Game.dat cannot be read: the archive @Data/BasicData.zarn stands for the "
                           "folder @Data/BasicData/ ";
  const std::string tableCut = said + "but places its table past its end (a cut or damaged copy)";
  struct Case {
    const char* name;
    bool tableStored;
    // The bytes kept of the whole archive (its header given).
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>&, const archive::ArchiveHeader&)> cut;
    Environment language;
    std::string cause;  // empty: the game starts
  };
  const auto keep = [](const std::vector<uint8_t>& whole, size_t bytes) {
    return std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(bytes));
  };
  // The table, at the archive's end, loses its last bytes (of hundreds).
  const auto insideTheTable = [&](const std::vector<uint8_t>& whole, const archive::ArchiveHeader& header) {
    EXPECT_GT(whole.size() - header.headerBlockOffset, 200u);
    return keep(whole, whole.size() - 40);
  };
  const std::vector<Case> cases = {
      {"the whole archive", false, [](const std::vector<uint8_t>& whole, const archive::ArchiveHeader&) { return whole; },
       english, ""},
      {"a cut inside the header", false,
       [&](const std::vector<uint8_t>& whole, const archive::ArchiveHeader&) { return keep(whole, 30); }, english,
       said + "but is shorter than an archive's header (a cut or damaged copy)"},
      {"a cut inside a compressed table", false, insideTheTable, english, tableCut},
      {"a cut inside a compressed table, in Japanese", false, insideTheTable, japanese,
       "@Data/BasicData/Game.datを読み込めません：アーカイブ @Data/BasicData.zarn（フォルダ @Data/BasicData/ の代わり）の一覧はアーカイブの終わりより先まで続いています"
       "（途中で切れたか壊れたコピーです）"},
      {"a cut inside a plain table", true, insideTheTable, english, tableCut},
      // Cuts inside the compressed table's own header, from none of the
      // table left to all but the header's last byte (every point between
      // is a row of the gamedata tests: a run each would take minutes).
      // They were told as a table read under a wrong key.
      {"a cut before a compressed table", false,
       [&](const std::vector<uint8_t>& whole, const archive::ArchiveHeader& header) {
         return keep(whole, header.headerBlockOffset);
       },
       english, tableCut},
      {"a cut after a compressed table's first byte", false,
       [&](const std::vector<uint8_t>& whole, const archive::ArchiveHeader& header) {
         return keep(whole, header.headerBlockOffset + 1);
       },
       english, tableCut},
      {"a cut halfway into a compressed table's header", false,
       [&](const std::vector<uint8_t>& whole, const archive::ArchiveHeader& header) {
         return keep(whole, header.headerBlockOffset + TableHeaderBytes(whole, header) / 2);
       },
       english, tableCut},
      {"a cut before a compressed table header's last byte", false,
       [&](const std::vector<uint8_t>& whole, const archive::ArchiveHeader& header) {
         EXPECT_GT(TableHeaderBytes(whole, header), 100u);
         return keep(whole, header.headerBlockOffset + TableHeaderBytes(whole, header) - 1);
       },
       english, tableCut},
      // Game.dat's data, the last, loses its second half: the table is
      // moved before the data, so that the file ends inside Game.dat.
      {"a cut inside a member", false,
       [&](const std::vector<uint8_t>& whole, const archive::ArchiveHeader& header) {
         archive::ArchiveHeader moved = header;
         moved.headerBlockOffset = archive::kHeaderSize;
         moved.dataStart = archive::kHeaderSize + (whole.size() - header.headerBlockOffset);
         std::vector<uint8_t> cut = keep(whole, archive::kHeaderSize);
         cut.insert(cut.end(), whole.begin() + static_cast<std::ptrdiff_t>(header.headerBlockOffset), whole.end());
         cut.insert(cut.end(), whole.begin() + static_cast<std::ptrdiff_t>(header.dataStart),
                    whole.begin() + static_cast<std::ptrdiff_t>(header.headerBlockOffset - gameDatBytes / 2));
         archive::WriteHeader(moved, cut.data());
         return cut;
       },
       english, said + "and lists Game.dat, but that file's data lies past the archive's end (a cut or damaged copy)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    archivefiles::ArchiveOptions options;
    // Without a key: the table reads whatever key the runner takes for the
    // game's archives.
    options.noKey = true;
    options.headerBlockStored = c.tableStored;
    const std::vector<uint8_t> whole = archivefiles::BuildArchive(members, options);
    const archive::ArchiveHeader header = archive::ParseHeader(whole.data());
    ASSERT_EQ(header.HeaderBlockStored(), c.tableStored);
    ASSERT_TRUE(archivefiles::WriteFile(folder_ + "Data/BasicData.zarn", c.cut(whole, header)));
    fs::remove(folder_ + "Game_ErrorLog.txt");
    const scenario::RunResult run = Run(60, {}, c.language);
    if (c.cause.empty()) {
      EXPECT_EQ(run.exitCode, 0) << run;
      continue;
    }
    EXPECT_NE(run.exitCode, 0) << run;
    const std::string cause = InFolder(c.cause, folder_);
    const size_t line = run.err.find("runner: " + cause);
    EXPECT_NE(line, std::string::npos) << run;
    // Said before the box it explains, and logged (without the game
    // folder at the front of its lines).
    EXPECT_NE(run.err.find("message box [", line), std::string::npos) << run;
    EXPECT_NE(ErrorLog().find(cause.substr(folder_.size())), std::string::npos) << ErrorLog();
    EXPECT_EQ(run.err.find("the key"), std::string::npos) << run;
    EXPECT_EQ(run.err.find("does not decode"), std::string::npos) << run;
  }
}

// The whole data folder packed as Data.zarn, cut to 30 bytes: the start's
// box that the game data is not recognised says why under it (it stood
// alone).
TEST_F(CutArchiveScenario, ADataArchiveCutInsideItsHeaderIsToldWhyUnderTheBox) {
  ASSERT_TRUE(WriteGame(scenario::BasicGame()));
  fs::remove_all(folder_ + "Data");
  ASSERT_TRUE(archivefiles::WriteFile(folder_ + "Data.zarn", std::vector<uint8_t>(30, 'D')));
  for (const auto& [language, cause] : std::vector<std::pair<Environment, std::string>>{
           {{{"LC_ALL", "en_US.UTF-8"}},
            "the archive @Data.zarn stands for the folder @Data/ but is shorter than an archive's header (a cut or "
            "damaged copy)"},
           {{{"LC_ALL", "ja_JP.UTF-8"}},
            "アーカイブ @Data.zarn（フォルダ @Data/ の代わり）はアーカイブのヘッダーより短いファイルです（途中で切れたか壊れたコピーです）"}}) {
    SCOPED_TRACE(language[0].second);
    fs::remove(folder_ + "Game_ErrorLog.txt");
    const scenario::RunResult run = Run(60, {}, language);
    EXPECT_EQ(run.exitCode, 1) << run;
    const size_t line = run.err.find("runner: " + InFolder(cause, folder_));
    EXPECT_NE(line, std::string::npos) << run;
    EXPECT_NE(run.err.find("message box [Error!]", line), std::string::npos) << run;
  }
}

}  // namespace
}  // namespace cutarchive
