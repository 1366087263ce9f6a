// Party change command: members added, replaced and removed by graphic, the
// party packed, emptied, gathered, shown, hidden, saved and restored, and the
// followers' trailing switched.
#include <string>
#include <vector>

#include "catalogue/text_catalogue.h"
#include "gamedata/string_budget.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"
#include "mapworld/characters/game_player.h"
#include "mapworld/map/world_settings.h"
#include "presentation/system_state.h"
#include "services/error_report.h"
#include "services/text/control_codes.h"
#include "services/text/text_utils.h"

namespace {

constexpr int32_t kMembers = 1 + kFollowerCount;

// Operations (bits 0-3 of the options word).
constexpr int32_t kRemoveMember = 0;
constexpr int32_t kInsertMember = 1;
constexpr int32_t kReplaceMember = 2;
constexpr int32_t kRemoveByGraphic = 3;
constexpr int32_t kPartyAction = 4;
constexpr uint32_t kNameFromVariable = 0x100;

// Party-wide actions (bits 4-7).
enum PartyAction : int32_t {
  kPack = 0,
  kEmptyAll = 1,
  kGather = 2,
  kFollowModeOn = 3,
  kFollowModeOff = 4,
  kHideAll = 5,
  kShowAll = 6,
  kSaveParty = 7,
  kRestoreParty = 8,
  kFollowingOn = 9,
  kFollowingOff = 10,
};

constexpr int16_t kHidden = 0, kShown = 255;
constexpr char kErrorText[] = "<<ERROR>>";

// Member m (1 the player, 2..6 the followers).
Game_Character& Member(int32_t m) {
  if (m <= 1) return g_Player;
  return g_Player.followers[static_cast<size_t>(m - 2)];
}

// The graphic name of the line: from strings[0], or a string variable
// (one that names no text is tried again through its numeric value).
// Stored escaped backslashes and doubled backslashes become one backslash.
std::string GraphicName(EventContext& context, const EventCommandLine& line) {
  std::string name;
  if (Flag(Arg(line, 1), kNameFromVariable)) {
    name = context.GetString(Arg(line, 3));
    if (name == kErrorText) name = context.GetString(ArgValue(context, line, 3));
  } else {
    name = StringArg(line, 0);
  }
  // Markers first, then runs of backslashes, each in one pass (one
  // replacement at a time from the start took minutes on a long name).
  return CollapseRuns(ReplaceAll(name, kLiteralBackslashMarker, "\\"), '\\');
}

void RunPartyAction(int32_t action) {
  switch (action) {
    case kPack: {
      std::vector<std::string> present;
      for (int32_t m = 1; m <= kMembers; ++m)
        if (!Member(m).graphicFile.empty()) present.push_back(Member(m).graphicFile);
      for (int32_t m = 1; m <= kMembers; ++m)
        Member(m).SetGraphic(static_cast<size_t>(m - 1) < present.size() ? present[static_cast<size_t>(m - 1)] : "");
      break;
    }
    case kEmptyAll:
      for (int32_t m = 1; m <= kMembers; ++m) Member(m).SetGraphic("");
      break;
    case kGather:
      g_Player.GatherFollowers();
      break;
    case kFollowModeOn:
    case kFollowModeOff:
      g_Player.followMode = action == kFollowModeOn ? 1 : 0;
      g_Player.followStep = 0;
      break;
    case kHideAll:
    case kShowAll:
      for (int32_t m = 1; m <= kMembers; ++m) Member(m).opacity = action == kHideAll ? kHidden : kShown;
      break;
    case kSaveParty:
      // The saved names count nowhere else: each is kept only where it fits
      // a path (no longer name can ever be loaded), so the six hold at most
      // 24 KB. A longer one is reported and saved as no graphic.
      g_SystemState.partyStrings.clear();
      for (int32_t m = 1; m <= kMembers; ++m) {
        const std::string& name = Member(m).graphicFile;
        g_SystemState.partyStrings.push_back(FileNameFitsPath(name) ? name : std::string());
      }
      break;
    case kRestoreParty: {
      const std::vector<std::string> saved = g_SystemState.partyStrings;
      for (int32_t m = 1; m <= kMembers; ++m)
        Member(m).SetGraphic(static_cast<size_t>(m - 1) < saved.size() ? saved[static_cast<size_t>(m - 1)] : "");
      break;
    }
    case kFollowingOn:
      g_SystemState.followersActive = 1;
      break;
    case kFollowingOff:
      g_SystemState.followersActive = 0;
      break;
    default:
      break;
  }
}

bool ExecPartyChange(EventContext& context, const EventCommandLine& line) {
  if (g_Player.followers.size() < static_cast<size_t>(kFollowerCount)) return true;
  // The followers' sprites apply the party's extra graphic again.
  const auto partyExtra = static_cast<uint8_t>(world::SystemValue(world::kSysPartyExtraGraphic) & 0xFF);
  for (Game_Character& follower : g_Player.followers) {
    follower.appliedExtraGraphic = -1;
    if (follower.extraGraphic.empty()) follower.extraGraphic.push_back(0);
    follower.extraGraphic[0] = partyExtra;
  }

  const int32_t options = Arg(line, 1);
  const int32_t operation = Field(options, 0, 4);
  int32_t m = 0;
  if (operation == kRemoveMember || operation == kInsertMember || operation == kReplaceMember) {
    m = ArgValue(context, line, 2);
    if (m < 1) {
      ShowErrorBox(true, TranslateText("キャラ操作エラー：「0」人目以下の値が指定されました"),
                   TranslateText("この指定は「1」人目以上でなければなりません"), DescribeErrorLocation());
      return true;
    }
    if (m > kMembers) {
      ShowErrorBox(true, TranslateText("キャラ操作エラー：「7」人目以上の値が指定されました"),
                   TranslateText("この指定は「6」人目以下でなければなりません"), DescribeErrorLocation());
      return true;
    }
  }
  switch (operation) {
    case kRemoveMember:
      Member(m).SetGraphic("");
      break;
    case kInsertMember: {
      // The last member's name leaves as the new one comes: the names'
      // checks weigh the one against the other before anything moves.
      const std::string name = GraphicName(context, line);
      if (!MayHoldStringBytes(Member(kMembers).graphicFile.size(), name.size())) break;
      for (int32_t i = kMembers - 1; i >= m; --i) Member(i + 1).SetGraphic(Member(i).graphicFile);
      Member(m).SetGraphic(name);
      break;
    }
    case kReplaceMember:
      Member(m).SetGraphicName(GraphicName(context, line));
      break;
    case kRemoveByGraphic: {
      const std::string name = GraphicName(context, line);
      for (int32_t i = 1; i <= kMembers; ++i)
        if (Member(i).graphicFile == name) Member(i).SetGraphic("");
      break;
    }
    case kPartyAction:
      RunPartyAction(Field(options, 4, 4));
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

void RegisterPartyCommands() { RegisterCommand(EventCommandCode::PartyChange, HandlerKind::Return, ExecPartyChange); }
