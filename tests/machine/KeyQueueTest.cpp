// The key queue frame by frame: host events go into the queue, the queue
// hands them to the machine in the event step after each frame, and the
// processor reads the rows during the frame.
#include <array>
#include <functional>
#include <random>
#include <string>

#include "MachineFixture.h"
#include "machine/KeyQueue.h"

namespace {

using TRows = std::array<uint8_t, 8>;

TRows Only(unsigned r, uint8_t byte) {
  TRows rows;
  rows.fill(0xFF);
  rows[r] = byte;
  return rows;
}
TRows With(TRows rows, unsigned r, uint8_t byte) {
  rows[r] = byte;
  return rows;
}
const TRows Idle = Only(0, 0xFF);
const TRows ShiftAlone = Only(0, 0x7F);

class KeyQueueTest : public MachineTest {
 public:  // the cases below drive it through a reference
  TKeyQueue Q{M};

  TRows ReadRows() {
    TRows rows{};
    for (unsigned r = 0; r < 8; ++r) rows[r] = BusRead(static_cast<uint16_t>(0xBFE0 + r));
    return rows;
  }
  // One frame as the processor sees it, then the frame callback: Shift
  // latched, then the queue's event step.
  TRows Frame() {
    const TRows rows = ReadRows();
    M.LatchShift();
    Q.EventStep();
    return rows;
  }
  std::vector<TRows> Frames(int n) {
    std::vector<TRows> frames;
    for (int i = 0; i < n; ++i) frames.push_back(Frame());
    return frames;
  }
  // A character key as the host delivers it: key-down, character, key-up.
  void Type(uint8_t ch, uint16_t vk, TShiftState shift = 0) {
    Q.KeyDown(vk, shift);
    Q.KeyPress(ch);
    Q.KeyUp(vk);
  }
  void Tap(uint16_t vk) {
    Q.KeyDown(vk, 0);
    Q.KeyUp(vk);
  }
};

// Fast input in one event pass, and the frames the machine then shows.
TEST_F(KeyQueueTest, FastInputOfOneEventPassArrivesWhole) {
  struct Case {
    const char* What;
    std::function<void(KeyQueueTest&)> Input;
    std::vector<TRows> Expected;
  };
  const TRows q = Only(1, 0xDF), w = Only(2, 0xDF), a = Only(1, 0xBF);
  const TRows back = Only(0, 0xFE), left = Only(2, 0xFD), right = Only(0, 0xFD);
  const Case cases[] = {
      {"two small letters: each its frame and its Shift frame",
       [](KeyQueueTest& t) { t.Type('q', 'Q'); t.Type('w', 'W'); },
       {q, Idle, w, Idle, Idle}},
      {"two capitals: key, then Shift alone, each",
       [](KeyQueueTest& t) { t.Type('Q', 'Q', ssShift); t.Type('W', 'W', ssShift); },
       {q, ShiftAlone, w, ShiftAlone, Idle}},
      {"the same letter twice is two presses",
       [](KeyQueueTest& t) { t.Type('a', 'A'); t.Type('a', 'A'); },
       {a, Idle, a, Idle}},
      {"a tap with key-down and key-up together holds the key a frame",
       [](KeyQueueTest& t) { t.Tap(vkBack); },
       {back, Idle, Idle}},
      {"three taps stay three: a frame up between them",
       [](KeyQueueTest& t) { t.Tap(vkBack); t.Tap(vkBack); t.Tap(vkBack); },
       {back, Idle, back, Idle, back, Idle, Idle}},
      {"a second arrow down before the first one's up waits a frame",
       [](KeyQueueTest& t) { t.Q.KeyDown(vkLeft, 0); t.Q.KeyDown(vkRight, 0); t.Q.KeyUp(vkLeft); t.Q.KeyUp(vkRight); },
       {left, right, Idle}},
      {"Backspace's own character (8) presses nothing more",
       [](KeyQueueTest& t) { t.Q.KeyDown(vkBack, 0); t.Q.KeyPress(8); t.Q.KeyUp(vkBack); t.Type('q', 'Q'); },
       {back, Idle, q, Idle}},
      {"a letter after a tap waits for the frame the key is up",
       [](KeyQueueTest& t) { t.Tap(vkEscape); t.Type('q', 'Q'); },
       {Only(0, 0xF7), Idle, q, Idle}},
      {"Ctrl does not come down under the letter before it",
       [](KeyQueueTest& t) {
         t.Type('a', 'A');
         t.Q.KeyDown(17, ssCtrl);
         t.Q.KeyDown('C', ssCtrl);
         t.Q.KeyPress(3);
         t.Q.KeyUp('C');
         t.Q.KeyUp(17);
       },
       {a, Idle, With(Only(3, 0x7F), 0, 0xDF), Only(0, 0xDF), Only(0, 0xDF)}},
      {"Up keeps its Shift frame before the next letter",
       [](KeyQueueTest& t) { t.Tap(vkUp); t.Type('q', 'Q'); },
       {Only(1, 0xFD), ShiftAlone, q, Idle}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    KeyQueueTest& t = *this;
    t.Q.Clear();
    M.KeyCode = 0;
    M.CtrlDown = M.AltDown = false;
    for (int i = 0; i < 3; ++i) t.Frame();  // the previous case's frames are over
    c.Input(t);
    const std::vector<TRows> got = t.Frames(static_cast<int>(c.Expected.size()));
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.Expected[i]) << "frame " << i + 1;
    for (int i = 0; i < 4; ++i) t.Frame();
  }
}

// Keys that come slowly reach the machine exactly as without the queue:
// random key actions, two frames or more apart, delivered straight to one
// machine and through the queue to another, read alike in every frame.
TEST_F(KeyQueueTest, SlowKeysReachTheMachineAsWithoutTheQueue) {
  TMachine direct;
  std::mt19937 random(20240);
  const uint8_t chars[] = {'q', 'Q', 'a', '1', '!', '<', ' ', 13, 0xE8, 0xC8, '~', '['};
  const uint16_t codes[] = {vkBack, vkEscape, vkLeft, vkRight, vkUp, vkDown};
  const TShiftState shifts[] = {0, 0, 0, ssShift, ssCtrl, ssAlt, ssCtrl | ssAlt};
  // Both machines get the same calls; the queue decides when B gets them.
  auto down = [&](uint16_t vk, TShiftState shift) { direct.KeyDown(vk, shift); Q.KeyDown(vk, shift); };
  auto press = [&](uint8_t ch) { direct.KeyPress(ch); Q.KeyPress(ch); };
  auto up = [&](uint16_t vk) { direct.KeyUp(); Q.KeyUp(vk); };
  uint16_t heldCode = 0;
  for (int action = 0; action < 3000; ++action) {
    switch (random() % 5) {
      case 0:
      case 1: {  // a character key, released in the same pass
        const uint8_t ch = chars[random() % std::size(chars)];
        down(ch >= 'a' && ch <= 'z' ? ch - 32 : ch, shifts[random() % std::size(shifts)]);
        press(ch);
        up(ch);
        break;
      }
      case 2:  // a key the machine reads by its code goes down, or up again
        if (heldCode) {
          up(heldCode);
          heldCode = 0;
        } else {
          heldCode = codes[random() % std::size(codes)];
          down(heldCode, shifts[random() % std::size(shifts)]);
        }
        break;
      case 3:  // Ctrl alone, or F9
        down(random() % 2 ? 17 : vkF9, random() % 2 ? ssCtrl : 0);
        up(0);
        heldCode = 0;
        break;
      default:  // nothing this pass
        break;
    }
    const int frames = 2 + static_cast<int>(random() % 3);
    for (int f = 0; f < frames; ++f) {
      for (unsigned r = 0; r < 8; ++r) {
        const auto address = static_cast<uint16_t>(0xBFE0 + r);
        ASSERT_EQ(M.ReadKeyboardRow(address), direct.ReadKeyboardRow(address))
            << "action " << action << ", frame " << f << ", row " << r;
      }
      direct.LatchShift();
      M.LatchShift();
      Q.EventStep();
    }
  }
}

// Keys that come fast, many in one pass: every character reaches the machine
// in order, two frames or more after the one before; every tap of a key read
// by its code shows in a frame of its own.
TEST_F(KeyQueueTest, FastKeysArriveInOrderSpacedAndEveryTapSeen) {
  std::mt19937 random(77);
  const uint8_t chars[] = {'q', 'Q', 'a', '1', '!', '<', ' ', 13, 0xE8, 'z'};
  std::string sent, received;
  int tapsSent = 0, tapsSeen = 0;
  int64_t step = 0, lastChar = -100;
  bool backWasDown = false;
  for (int pass = 0; pass < 4000; ++pass) {
    // Up to six key actions in this pass, often none.
    const int actions = random() % 3 == 0 ? static_cast<int>(random() % 7) : 0;
    for (int a = 0; a < actions; ++a) {
      if (random() % 4 == 0) {
        Tap(vkBack);
        ++tapsSent;
      } else {
        const uint8_t ch = chars[random() % std::size(chars)];
        Type(ch, ch, ShiftNeeded[ch] ? ssShift : 0);
        sent += static_cast<char>(ch);
      }
    }
    // The frame: Backspace reads down while KeyCode holds it; then the
    // event step.
    const bool backDown = M.KeyCode == vkBack;
    if (backDown && !backWasDown) ++tapsSeen;
    backWasDown = backDown;
    M.LatchShift();
    Q.EventStep();
    ++step;
    if (M.KeyChar != TMachine::NoKey) {
      ASSERT_GE(step - lastChar, 2) << "a character before the one ahead had its Shift frame";
      lastChar = step;
      received += static_cast<char>(M.KeyChar);
    }
  }
  for (int i = 0; i < 20000 && Q.Busy(); ++i) {
    const bool backDown = M.KeyCode == vkBack;
    if (backDown && !backWasDown) ++tapsSeen;
    backWasDown = backDown;
    M.LatchShift();
    Q.EventStep();
    if (M.KeyChar != TMachine::NoKey) received += static_cast<char>(M.KeyChar);
  }
  EXPECT_EQ(received, sent);
  EXPECT_EQ(tapsSeen, tapsSent);
  EXPECT_GT(tapsSent, 100);
}

TEST_F(KeyQueueTest, AFullQueueDropsNewEventsAndKeepsEveryQueuedOne) {
  for (size_t i = 0; i <= TKeyQueue::Capacity; ++i)
    ASSERT_TRUE(Q.KeyPress(static_cast<uint8_t>('a' + i % 26))) << i;  // the first goes on at once
  EXPECT_EQ(Q.Waiting(), TKeyQueue::Capacity);
  EXPECT_FALSE(Q.KeyPress('z'));
  EXPECT_FALSE(Q.KeyUp(0));
  EXPECT_EQ(Q.Dropped(), 2u);
  // Every queued character comes out in its order, one every second step.
  for (size_t i = 1; i <= TKeyQueue::Capacity; ++i) {
    M.LatchShift();
    Q.EventStep();
    ASSERT_EQ(M.KeyChar, TMachine::NoKey) << i;
    M.LatchShift();
    Q.EventStep();
    ASSERT_EQ(M.KeyChar, static_cast<uint8_t>('a' + i % 26)) << i;
  }
  EXPECT_EQ(Q.Waiting(), 0u);
}

TEST_F(KeyQueueTest, BusyWhileKeysWaitOrTheHostHoldsOne) {
  EXPECT_FALSE(Q.Busy());
  Q.KeyDown(vkBack, 0);
  EXPECT_TRUE(Q.Busy());  // held by the host
  Frames(3);
  EXPECT_TRUE(Q.Busy());
  Q.KeyUp(vkBack);
  EXPECT_FALSE(Q.Busy());
  Frame();  // nothing more goes on in the step a held key went up
  Q.KeyDown(16, ssShift);  // Shift, then a capital, released before Shift
  Type('Q', 'Q', ssShift);
  Q.KeyUp(16);
  EXPECT_TRUE(Q.Busy());  // the capital's Shift frame is still to come
  Frame();
  EXPECT_TRUE(Q.Busy());
  Frame();
  EXPECT_FALSE(Q.Busy());
  // A key-up the queue never saw go down forgets every held key.
  Q.KeyDown('A', 0);
  Q.KeyDown('B', 0);
  Q.KeyUp('A');
  EXPECT_TRUE(Q.Busy());
  Q.KeyUp(0);
  EXPECT_FALSE(Q.Busy());
}

TEST_F(KeyQueueTest, ClearForgetsWaitingKeys) {
  Type('q', 'Q');
  Type('w', 'W');
  Q.Paste(U"abc");
  Q.Clear();
  EXPECT_EQ(Q.Waiting(), 0u);
  EXPECT_FALSE(Q.PasteState().Active);
  EXPECT_EQ(Frames(4), (std::vector<TRows>{Only(1, 0xDF), Idle, Idle, Idle}));
}

// F5 opens a file dialog from inside the machine's key-down; keys that
// arrive in its event loop wait for it and keep their order.
TEST_F(KeyQueueTest, KeysArrivingInsideAMachineCallWaitTheirTurn) {
  struct THook : TKeyHook {
    TKeyQueue* Queue = nullptr;
    TMachine* Machine = nullptr;
    uint8_t CharInside = 0;
    void FunctionKey(uint16_t) override {
      Queue->KeyPress('q');
      CharInside = Machine->KeyChar;
    }
  } hook;
  hook.Queue = &Q;
  hook.Machine = &M;
  M.KeyHook = &hook;
  Q.KeyDown(vkF5, 0);
  EXPECT_EQ(hook.CharInside, TMachine::NoKey);
  EXPECT_EQ(M.KeyCode, vkF5);
  EXPECT_EQ(M.KeyChar, 'q');
  M.KeyHook = nullptr;
}

// The debugger holds the machine inside a frame while keys are typed: the
// rest of that frame reads the rows as they were, and from the next frame
// on the machine sees what it sees when the keys come in an event step.
TEST_F(KeyQueueTest, KeysHeldBackInsideAFrameGoOnBetweenFrames) {
  const std::vector<TRows> typedBetweenFrames = [this] {
    Type('q', 'Q');
    Tap(vkBack);
    return Frames(4);
  }();
  EXPECT_EQ(Frames(6), std::vector<TRows>(6, Idle));

  const TRows before = ReadRows();
  Q.HoldBack(true);
  Type('q', 'Q');
  Tap(vkBack);
  EXPECT_EQ(ReadRows(), before) << "held: nothing went on";
  EXPECT_EQ(Q.Waiting(), 5u);
  Q.HoldBack(false);
  EXPECT_EQ(ReadRows(), before) << "the held frame goes on as it was";
  M.LatchShift();
  Q.EventStep();
  EXPECT_EQ(Frames(4), typedBetweenFrames);
}

TEST_F(KeyQueueTest, PasteCodesFollowTheKeyboard) {
  struct Case {
    char32_t C;
    int Code;
  };
  const Case cases[] = {
      {U'a', 'a'},   {U'Z', 'Z'},    {U'\n', 13},     {U'\r', 13},     {U'\t', ' '},   {U' ', ' '},
      {U'č', 0xE8},  {U'Đ', 0xD0},   {U'ł', 0xB3},    {U'÷', 0xF7},    {U'<', '<'},    {U'}', '}'},
      // No key on the Kavor, or no Windows-1250 code at all.
      {U'\0', -1},   {U'\x1B', -1},  {U'\x7F', -1},   {U'~', -1},      {U'[', -1},     {U'€', -1},
      {U'ä', -1},    {U'中', -1},    {U'\U0001F600', -1}, {U'\uFFFD', -1},
  };
  for (const Case& c : cases) EXPECT_EQ(TKeyQueue::PasteCode(c.C), c.Code) << static_cast<uint32_t>(c.C);
}

TEST_F(KeyQueueTest, APasteTypesOneCharacterEverySecondFrame) {
  const TPasteState& p = Q.Paste(U"Ab\r\nc\n\n\x01\tč€");
  EXPECT_TRUE(p.Active);
  EXPECT_EQ(p.Total, 8u);  // A b Enter c Enter Enter space č
  EXPECT_EQ(p.Skipped, 2u);
  EXPECT_EQ(p.Typed, 1u);  // the first went on at once
  std::string typed;
  for (int i = 0; i < 20; ++i) {
    if (M.KeyChar != TMachine::NoKey) typed += static_cast<char>(M.KeyChar);
    M.LatchShift();
    Q.EventStep();
  }
  EXPECT_EQ(typed, "Ab\rc\r\r \xE8");
  EXPECT_FALSE(p.Active);
  EXPECT_EQ(p.Typed, 8u);
}

// Ctrl and Alt stay down in the machine after their key-up until the next
// key-down; a paste behind Ctrl+C, Ctrl+L or Alt must not type under them.
TEST_F(KeyQueueTest, APasteTypesWithCtrlAndAltReleased) {
  const TRows two = Only(2, 0xF7);
  for (TShiftState held : {TShiftState(ssCtrl), TShiftState(ssAlt)}) {
    Q.Clear();
    M.KeyChar = TMachine::NoKey;
    Type('c', 'C', held);  // with Ctrl or Alt: the letter's code stands in
    Frames(4);
    EXPECT_TRUE(M.CtrlDown || M.AltDown) << "kept after the key-up";
    Q.Paste(U"2");
    EXPECT_EQ(Frames(1), (std::vector<TRows>{two})) << "held " << int(held);
    EXPECT_FALSE(M.CtrlDown || M.AltDown);
  }
  // The host's own key after the paste brings its modifiers as before.
  Q.KeyDown(17, ssCtrl);
  Frames(1);
  EXPECT_TRUE(M.CtrlDown);
}

TEST_F(KeyQueueTest, ALongPasteIsCutWhereTheQueueIsFullAndLeavesRoomForKeys) {
  const std::u32string text(100000, U'x');
  const TPasteState& p = Q.Paste(text);
  const size_t fits = TKeyQueue::Capacity - TKeyQueue::HostReserve + 1;  // one went on at once
  EXPECT_EQ(p.Total, fits);
  EXPECT_EQ(p.Refused, text.size() - fits);
  // The host's own keys still fit behind the paste.
  for (size_t i = 0; i < TKeyQueue::HostReserve; ++i) ASSERT_TRUE(Q.KeyPress('q'));
  EXPECT_FALSE(Q.KeyPress('q'));
}

// Past the full queue, only what would have been typed is refused: the
// characters the keyboard cannot type are skipped, and a CR LF is one Enter.
TEST_F(KeyQueueTest, TheRefusedCountHoldsOnlyWhatWouldHaveBeenTyped) {
  std::u32string text(TKeyQueue::Capacity, U'x');
  text += U"\r\n\u2603\u2603y";
  const TPasteState& p = Q.Paste(text);
  const size_t fits = TKeyQueue::Capacity - TKeyQueue::HostReserve + 1;
  EXPECT_EQ(p.Total, fits);
  EXPECT_EQ(p.Refused, TKeyQueue::Capacity - fits + 2);  // the x's left, Enter and y
  EXPECT_EQ(p.Skipped, 2u);
}

TEST_F(KeyQueueTest, CancellingAPasteKeepsTheHostsKeys) {
  Q.Paste(U"aaaa");
  Type('q', 'Q');  // typed by the user during the paste
  Q.Paste(U"bbbb");  // a second paste runs on as one
  EXPECT_EQ(Q.PasteState().Total, 8u);
  Frames(2);  // the second "a"
  Q.CancelPaste();
  EXPECT_TRUE(Q.PasteState().Cancelled);
  EXPECT_FALSE(Q.PasteState().Active);
  EXPECT_EQ(Q.PasteState().Typed, 2u);
  std::string typed;
  for (int i = 0; i < 10; ++i) {
    if (M.KeyChar != TMachine::NoKey) typed += static_cast<char>(M.KeyChar);
    M.LatchShift();
    Q.EventStep();
  }
  EXPECT_EQ(typed, "aq");  // the second "a", still down, then the user's "q"
  EXPECT_EQ(Q.Waiting(), 0u);
}

}  // namespace
