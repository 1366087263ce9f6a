// Execution contexts: the value-id rewriting of this event and this common
// event, character lookup, and the lifetime rules (copies, moves and
// destruction never leave a pointer to a context that is gone).
#include <gtest/gtest.h>

#include "shell/debug/debug_window.h"
#include "tests/interpreter/interpreter_fixture.h"

namespace {

using gamefiles::CommandListBuilder;

// Checks two duties of an event context: turning ids meant for "this event" or "this common event"
// into absolute ones before a variable is touched, and keeping the pointers that refer to contexts
// valid. Such pointers follow a context that moves, stay with the original when it is copied, and
// become null when it is destroyed. The fixture loads fifty common events so that ids such as 40
// exist, and tests that enlarge that list shrink it back to fifty.
class EventContextTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    LoadCommonEventFile(std::vector<CommonEvent>(50, MakeCommonEvent({})));
  }
};

TEST_F(EventContextTest, RewritesThisEventAndThisCommonEventIds) {
  EventContext c;
  c.mapEventId = 12;
  c.commonEventId = 40;
  struct Case {
    int32_t id, absolute;
  };
  // With map event 12, 1100001 becomes 1000000 + 12 * 10 + 1 = 1000121; of 1100019 only the last
  // digit counts, giving 1000129. With common event 40, 1600002 becomes 15000000 + 40 * 100 + 2 =
  // 15004002. 9190006 becomes 9100000 + 12 * 10 + 6 = 9100126. Other ids pass unchanged.
  for (Case k : {Case{5, 5}, Case{999999, 999999}, Case{1100001, 1000121}, Case{1100019, 1000129},
                 Case{1600002, 15004002}, Case{1600099, 15004099}, Case{9190006, 9100126}, Case{2000003, 2000003}})
    EXPECT_EQ(c.RewriteId(k.id), k.absolute) << k.id;
}

TEST_F(EventContextTest, LiteralsReadAsThemselvesWithoutTouchingTheSelectedMap) {
  EventContext c;
  g_Variables.selectedMapId = 77;
  EXPECT_EQ(c.GetNumber(5), 5);
  EXPECT_EQ(c.GetNumber(-3), -3);
  EXPECT_EQ(g_Variables.selectedMapId, 77);
}

TEST_F(EventContextTest, ThisEventSelfVariableWithoutMapEvent) {
  EventContext c;
  // Without a map event a read gives 0 silently, while the write below is reported.
  EXPECT_EQ(c.GetNumber(1100003), 0);
  EXPECT_TRUE(RecordedErrorReports().empty());
  c.SetNumber(1100003, 7);
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line1,
            "マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => 1100003");
}

TEST_F(EventContextTest, CommonEventSlotWritesGoToTheAbsoluteId) {
  EventContext c;
  c.commonEventId = 40;
  c.SetNumber(1600002, 33);
  EXPECT_EQ(g_Variables.GetNumber(15004002), 33);
  EXPECT_EQ(c.GetNumber(1600002), 33);
  c.SetString(1600005, "text");
  EXPECT_EQ(g_Variables.GetString(15004005), "text");
  EXPECT_EQ(c.GetString(1600005), "text");
}

TEST_F(EventContextTest, MapEventSelfVariablesAddressTheMapTheListStartedOn) {
  auto lines = CommandListBuilder().Build();
  EventContext c;
  g_Map.mapId = 3;
  c.Start(lines, 12, -1);
  EXPECT_EQ(c.mapIdAtStart, 3);
  g_Map.mapId = 4;  // after a transfer
  // The write goes to map 3, where the list started, although map 4 is now the current one.
  c.SetNumber(1100001, 7);
  // A direct read takes its map from selectedMapId, so the same id is read once for each map.
  g_Variables.selectedMapId = 3;
  EXPECT_EQ(g_Variables.GetNumber(1000121), 7);
  g_Variables.selectedMapId = 4;
  EXPECT_EQ(g_Variables.GetNumber(1000121), 0);
}

TEST_F(EventContextTest, FindCharacter) {
  // The access alone creates character 8, so 8 is found below and 9 is not.
  world_.characters[8];
  EventContext c;
  struct Case {
    int32_t value, character;
  };
  for (Case k : {Case{-3, -3}, Case{-7, -7}, Case{-8, EventContext::kNoCharacter}, Case{-2, -2},
                 Case{-1, EventContext::kNoCharacter}, Case{8, 8}, Case{9, EventContext::kNoCharacter}})
    EXPECT_EQ(c.FindCharacterId(k.value), k.character) << k.value;
  // -1 means this event's own character, which is found only once the context has a map event.
  c.mapEventId = 8;
  EXPECT_EQ(c.FindCharacterId(-1), 8);
}

TEST_F(EventContextTest, StartZeroesTheFirstFiftyBranchSlots) {
  auto lines = CommandListBuilder().Build();
  EventContext c;
  c.branchResult.fill(9);
  c.loopIndents = {1, 2};
  c.loopCounts = {5, 6};
  c.Start(lines, -1, -1);
  for (int i = 0; i < kBranchResultSlotsCleared; ++i) EXPECT_EQ(c.branchResult[static_cast<size_t>(i)], 0);
  // The slot right after the cleared ones keeps its 9: Start clears the front of the array, not
  // all of it.
  EXPECT_EQ(c.branchResult[kBranchResultSlotsCleared], 9);
  // Mended: both loop stacks are emptied together.
  EXPECT_TRUE(c.loopIndents.empty());
  EXPECT_TRUE(c.loopCounts.empty());
  c.loopIndents = {1};
  c.loopCounts = {5};
  c.Stop();
  EXPECT_TRUE(c.loopCounts.empty());
}

TEST_F(EventContextTest, DestructionClearsEveryPointerToTheContext) {
  EventContext* waiter = nullptr;
  // Registers the address of the pointer itself, so that a context's end can set the pointer to
  // null. It has to be unregistered before the local variable goes away.
  WatchContextPointer(&waiter);
  {
    EventContext parent;
    parent.children.emplace_back();
    EventContext& child = parent.children.front();
    child.parent = &parent;
    // One pointer goes to the child and one to the parent: the parent's end destroys both
    // contexts, so both pointers must be cleared.
    g_RunningContext = &child;
    waiter = &parent;
  }
  EXPECT_EQ(g_RunningContext, nullptr);
  EXPECT_EQ(waiter, nullptr);
  UnwatchContextPointer(&waiter);
}

TEST_F(EventContextTest, WindowWaitersAreForgottenWithTheirContext) {
  {
    EventContext waiting;
    // These two are cleared without the test having to register them.
    g_RuntimeState.messageWaiter = &waiting;
    g_RuntimeState.choiceWaiter = &waiting;
  }
  EXPECT_EQ(g_RuntimeState.messageWaiter, nullptr);
  EXPECT_EQ(g_RuntimeState.choiceWaiter, nullptr);
}

TEST_F(EventContextTest, ChildrenOfCalls) {
  EventContext caller;
  caller.isForeground = 1;
  caller.callDepth = 2;
  EventContext& child = caller.AddChild();
  EventContext& grandchild = child.AddChild();
  EXPECT_EQ(child.parent, &caller);
  // callDepth goes on from the caller's 2, while ChainDepth counts the parent links, two for the
  // grandchild.
  EXPECT_EQ(child.callDepth, 3);
  EXPECT_EQ(child.isForeground, 1);
  EXPECT_EQ(grandchild.ChainDepth(), 2);
  EXPECT_EQ(caller.ChainDepth(), 0);
  EXPECT_EQ(caller.children.size(), 1u);
}

TEST_F(EventContextTest, MovedContextsTakeTheirReferencesAlong) {
  auto lines = CommandListBuilder().Add(0, {121}).Build();
  EventContext* waiter = nullptr;
  WatchContextPointer(&waiter);
  std::vector<EventContext> contexts(1);
  contexts[0].StartOwnCopy(lines, -1, -1);
  contexts[0].children.emplace_back();
  EventContext* child = &contexts[0].children.front();
  child->parent = &contexts[0];
  waiter = &contexts[0];
  g_RunningContext = &contexts[0];
  contexts.resize(20);  // reallocates: every context moves
  EXPECT_EQ(waiter, &contexts[0]);
  EXPECT_EQ(g_RunningContext, &contexts[0]);
  EXPECT_EQ(&contexts[0].children.front(), child);  // the child stays where it is
  // The child keeps its address but its parent does not, so the move has to set this link anew.
  EXPECT_EQ(child->parent, &contexts[0]);
  // The context's own lines are held through a pointer, so moving the context leaves the list
  // itself in place.
  EXPECT_EQ(contexts[0].commandList, contexts[0].ownLines.get());
  UnwatchContextPointer(&waiter);
  g_RunningContext = nullptr;
}

// A copy shares its original's list (never copies it) and keeps it alive
// when the original goes; it refers to its own children.
TEST_F(EventContextTest, CopiesShareTheirListAndReferToTheirOwnChildren) {
  auto lines = CommandListBuilder().Add(0, {121}).Build();
  EventContext original;
  original.StartOwnCopy(lines, -1, -1);
  original.currentLine = &(*original.ownLines)[0];
  original.children.emplace_back();
  original.children.front().parent = &original;
  g_RunningContext = &original;
  EventContext copy(original);
  EXPECT_EQ(copy.ownLines.get(), original.ownLines.get());
  EXPECT_EQ(copy.commandList, original.ownLines.get());
  EXPECT_EQ(copy.currentLine, &(*original.ownLines)[0]);
  EXPECT_EQ(copy.children.front().parent, &copy);
  EXPECT_EQ(g_RunningContext, &original);  // a copy is not the running context
  // Assigning a descendant to its ancestor copies it before the old tree goes.
  original.children.front().line = 42;
  // The source lies inside the tree that this assignment replaces, so it has to be copied before
  // the old children are destroyed.
  original = original.children.front();
  EXPECT_EQ(original.line, 42);
  EXPECT_TRUE(original.children.empty());
  g_RunningContext = nullptr;
}

TEST_F(EventContextTest, CommonEventListsSurviveTheGrowthOfTheCommonEventList) {
  EventContext c;
  c.Start(g_CommonEvents[3].commands, -1, 3);
  // The context notes which common event the list belongs to, a number that stays right when the
  // list of common events is reallocated.
  EXPECT_EQ(c.listCommonEvent, 3);
  ResizeCommonEventList(5000);  // reallocates the list of common events
  RunFrames(c, 1);
  EXPECT_TRUE(c.IsIdle());  // ran its (empty) list to the end without reading freed lines
  ResizeCommonEventList(50);
}

TEST_F(EventContextTest, AnOpenTextInputStoresItsTextWhenItsOwnerGoesButNotWhenACopyGoes) {
  g_Variables.SetString(3000004, nullptr, "before");
  g_RuntimeState.textEntryOpen = 1;
  {
    EventContext owner;
    owner.textInputHandle = 5;
    owner.textInputTargetId = 3000004;
    owner.textInputText = "typed";
    // Ownership belongs to this object alone. The copy below has the same handle and text, yet its
    // end must neither store the text nor close the entry.
    owner.TakeTextEntryOwnership();
    { EventContext snapshot(owner); }  // a save snapshot's copy goes first
    EXPECT_EQ(g_Variables.GetString(3000004), "before");
    EXPECT_EQ(g_RuntimeState.textEntryOpen, 1);
  }
  EXPECT_EQ(g_Variables.GetString(3000004), "typed");
  EXPECT_EQ(g_RuntimeState.textEntryOpen, 0);
  EXPECT_EQ(g_SystemState.variables.values[39], -1);
}

TEST_F(EventContextTest, AHandlerThatGrowsTheCommonEventsLeavesTheRunningListValid) {
  constexpr int32_t kGrow = 994;
  // The list of common events is reallocated while one of its own command lists is running, in the
  // middle of a line.
  ScopedTestCommand grow(kGrow, HandlerKind::Continue, [](EventContext&, const EventCommandLine&) {
    ResizeCommonEventList(5000);
    return true;
  });
  // The second line stores 8 in variable 1, which shows that the lines after the reallocation
  // could still be read.
  g_CommonEvents[2].commands = CommandListBuilder().Add(0, {kGrow}).Add(0, {121, 2000001, 8, 0, 0xc}).Build();
  EventContext c;
  c.Start(g_CommonEvents[2].commands, -1, 2);
  RunFrames(c, 1);
  EXPECT_TRUE(c.IsIdle());
  EXPECT_EQ(Var(1), 8);
  ResizeCommonEventList(50);
}

TEST_F(EventContextTest, WatchedValuesAreLoggedWhileTheDebugWindowIsOpen) {
  g_DebugWindowOpen = 1;
  g_DebugText.clear();
  g_ValWatchSet = {2000005, 3000001};
  EventContext c;
  // The place in each logged entry comes from these global values, not from the context c.
  g_CurrentEventId = 4;
  g_CurrentCommonEventId = -1;
  g_CurrentLine = 9;
  c.SetNumber(2000005, 7);
  c.SetNumber(2000006, 8);
  c.SetString(3000001, "hi");
  c.AppendString(3000001, " there");  // the watch line shows the whole new text
  c.AppendString(3000002, "x");       // not watched
  g_ValWatchSet.clear();
  g_DebugWindowOpen = 0;
  // The debug text is in the game's code page: "行" is 0x8D 0x73 there.
  EXPECT_EQ(g_DebugText,
            "# ValWatch=>  2000005 = 7\r\n     -->[MapEv4/9\x8D" "s]\r\n"
            "# ValWatch=>  3000001 = hi\r\n     -->[MapEv4/9\x8D" "s]\r\n"
            "# ValWatch=>  3000001 = hi there\r\n     -->[MapEv4/9\x8D" "s]\r\n");
  EXPECT_EQ(g_Variables.GetString(3000001), "hi there");
}

}  // namespace
