// The host side of the keyboard and the sound: Qt keys to virtual-key codes,
// modifiers to the shift state, Qt text to Windows-1250 character events, and
// the SDL2 queue's priming and bound.
#include <QtTest>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "frontend/KeyMap.h"
#include "frontend/SdlAudio.h"

// Checks key and text translation with tables and the audio classes with direct calls. QtTest runs
// each slot that has a matching _data slot once per row, and the column names there must equal the
// names fetched. Each audio test builds its own objects, so the gate and ramp tests share nothing;
// the two device tests both set SDL_AUDIODRIVER, which lasts for the whole process, so each sets
// it before Open.
class TMainFormKeysTest : public QObject {
  Q_OBJECT

 private slots:
  void virtualKeyCodes_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("mods");
    QTest::addColumn<int>("vk");
    const int none = Qt::NoModifier;
    const int pad = Qt::KeypadModifier;
    // The keypad modifier changes the result: a plain 9 gives 57 (48 + 9), while 7 with the
    // modifier gives 103 (96 + 7). Enter and Return share 13, and a shifted character maps back to
    // its key, so "!" gives 49, the code of the digit 1. A key without a code must give 0.
    struct {
      const char* name;
      int key, mods, vk;
    } cases[] = {
        {"A", Qt::Key_A, none, 65},           {"Z", Qt::Key_Z, none, 90},
        {"0", Qt::Key_0, none, 48},           {"9", Qt::Key_9, none, 57},
        {"Backspace", Qt::Key_Backspace, none, 8},
        {"Tab", Qt::Key_Tab, none, 9},        {"Shift+Tab", Qt::Key_Backtab, none, 9},
        {"Return", Qt::Key_Return, none, 13}, {"keypad Enter", Qt::Key_Enter, pad, 13},
        {"Shift", Qt::Key_Shift, none, 16},   {"Ctrl", Qt::Key_Control, none, 17},
        {"Alt", Qt::Key_Alt, none, 18},       {"AltGr", Qt::Key_AltGr, none, 18},
        {"Esc", Qt::Key_Escape, none, 27},    {"Space", Qt::Key_Space, none, 32},
        {"PgUp", Qt::Key_PageUp, none, 33},   {"PgDn", Qt::Key_PageDown, none, 34},
        {"End", Qt::Key_End, none, 35},       {"Home", Qt::Key_Home, none, 36},
        {"Left", Qt::Key_Left, none, 37},     {"Up", Qt::Key_Up, none, 38},
        {"Right", Qt::Key_Right, none, 39},   {"Down", Qt::Key_Down, none, 40},
        {"Insert", Qt::Key_Insert, none, 45}, {"Delete", Qt::Key_Delete, none, 46},
        {"F1", Qt::Key_F1, none, 112},        {"F5", Qt::Key_F5, none, 116},
        {"F6", Qt::Key_F6, none, 117},        {"F9", Qt::Key_F9, none, 120},
        {"F12", Qt::Key_F12, none, 123},      {"keypad 7", Qt::Key_7, pad, 103},
        {"keypad *", Qt::Key_Asterisk, pad, 106},
        {"! on the 1 key", Qt::Key_Exclam, none, 49},
        {"comma", Qt::Key_Comma, none, 188},  {"minus", Qt::Key_Minus, none, 189},
        {"S caron", 0x0160, none, 219},       {"unknown", Qt::Key_unknown, none, 0},
    };
    for (const auto& c : cases) QTest::newRow(c.name) << c.key << c.mods << c.vk;
  }

  void virtualKeyCodes() {
    QFETCH(int, key);
    QFETCH(int, mods);
    QFETCH(int, vk);
    // The table holds plain ints, so the modifiers are turned back into Qt flags here, and the
    // result into an int because QCOMPARE wants both sides of one type.
    QCOMPARE(int(KeyToVk(key, Qt::KeyboardModifiers(mods))), vk);
  }

  void shiftStates_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("mods");
    QTest::addColumn<int>("state");
    // The int casts match the column type; a row value of another type, such as the enum itself,
    // would not fit its column.
    QTest::newRow("plain") << int(Qt::Key_A) << int(Qt::NoModifier) << 0;
    QTest::newRow("shift") << int(Qt::Key_A) << int(Qt::ShiftModifier) << int(ssShift);
    QTest::newRow("ctrl") << int(Qt::Key_A) << int(Qt::ControlModifier) << int(ssCtrl);
    QTest::newRow("alt") << int(Qt::Key_A) << int(Qt::AltModifier) << int(ssAlt);
    QTest::newRow("keypad only") << int(Qt::Key_1) << int(Qt::KeypadModifier) << 0;
    // AltGr counts as Ctrl and Alt together, whether it arrives as a modifier or, in the next row,
    // as the key itself.
    QTest::newRow("AltGr modifier") << int(Qt::Key_Q) << int(Qt::GroupSwitchModifier) << int(ssCtrl | ssAlt);
    QTest::newRow("AltGr key") << int(Qt::Key_AltGr) << int(Qt::NoModifier) << int(ssCtrl | ssAlt);
    // With no modifiers reported, the state must come from the key being pressed, so a modifier
    // key counts itself.
    QTest::newRow("Ctrl key alone") << int(Qt::Key_Control) << int(Qt::NoModifier) << int(ssCtrl);
    QTest::newRow("Alt key alone") << int(Qt::Key_Alt) << int(Qt::NoModifier) << int(ssAlt);
    QTest::newRow("Shift key alone") << int(Qt::Key_Shift) << int(Qt::NoModifier) << int(ssShift);
  }

  void shiftStates() {
    QFETCH(int, key);
    QFETCH(int, mods);
    QFETCH(int, state);
    QCOMPARE(int(ShiftStateOf(key, Qt::KeyboardModifiers(mods))), state);
  }

  void textToWin1250_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("q") << int(Qt::Key_Q) << "q" << QByteArray("q");
    QTest::newRow("capital") << int(Qt::Key_Q) << "Q" << QByteArray("Q");
    // The expected bytes are Windows-1250 codes, not Unicode values: U+010D becomes 0xE8.
    QTest::newRow("c caron") << 0x010C << QString::fromUtf8("č") << QByteArray("\xE8");
    QTest::newRow("S caron") << 0x0160 << QString::fromUtf8("Š") << QByteArray("\x8A");
    QTest::newRow("d stroke") << 0x0110 << QString::fromUtf8("đ") << QByteArray("\xF0");
    QTest::newRow("l stroke") << 0x0141 << QString::fromUtf8("ł") << QByteArray("\xB3");
    QTest::newRow("division sign") << int(Qt::Key_division) << QString::fromUtf8("÷") << QByteArray("\xF7");
    QTest::newRow("euro") << 0x20AC << QString::fromUtf8("€") << QByteArray("\x80");
    // A character outside Windows-1250 yields no byte at all, not a substitute such as "?".
    QTest::newRow("no code: yen") << int(Qt::Key_yen) << QString::fromUtf8("¥") << QByteArray();
    QTest::newRow("no code: CJK") << 0 << QString::fromUtf8("中") << QByteArray();
    // Return gives a carriage return even when Qt's text is a line feed.
    QTest::newRow("Return as LF") << int(Qt::Key_Return) << "\n" << QByteArray("\r");
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << "\r" << QByteArray("\r");
    QTest::newRow("Delete types nothing") << int(Qt::Key_Delete) << "\x7f" << QByteArray();
    QTest::newRow("arrow") << int(Qt::Key_Left) << "" << QByteArray();
    QTest::newRow("two characters") << int(Qt::Key_A) << "ab" << QByteArray("ab");
  }

  void textToWin1250() {
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    const std::vector<uint8_t> got = TextToWin1250(key, text);
    // The explicit size lets an empty result compare equal to an empty QByteArray.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(got.data()), int(got.size())), bytes);
  }

  void audioGateStartsAfterPriming() {
    TAudioGate gate;
    // Frames of 400 bytes: playback waits for three.
    auto d = gate.Decide(0, 400);
    // Decide takes the bytes already queued, then the size of the new block. Blocks are queued
    // during priming too; only the start is held back.
    QVERIFY(d.Queue && !d.Start && !d.Pause);
    d = gate.Decide(400, 400);
    QVERIFY(d.Queue && !d.Start);
    d = gate.Decide(800, 400);
    // 800 bytes waiting plus 400 new make 1200, the three frames.
    QVERIFY(d.Queue && d.Start);
    QVERIFY(gate.Playing);
    // Ran dry: pause and prime again.
    d = gate.Decide(0, 400);
    // The block that finds the queue empty is still queued, so it is the first of the new priming.
    QVERIFY(d.Queue && d.Pause && !d.Start);
    QVERIFY(!gate.Playing);
  }

  void audioGatePlaysAShortSoundAtTheNextSilentFrame() {
    TAudioGate gate;
    QVERIFY(!gate.Decide(0, 30).Start);
    // A block of 0 bytes stands for a silent frame: no more sound is coming to fill the queue, so
    // the 30 bytes waiting are started as they are.
    QVERIFY(gate.Decide(30, 0).Start);
    TAudioGate idle;
    QVERIFY(!idle.Decide(0, 0).Start);  // nothing queued: nothing to start
  }

  void audioGateBoundsTheQueue() {
    TAudioGate gate;
    // Set by hand to skip priming, so that only the bound is tested.
    gate.Playing = true;
    // The bound is inclusive: this block fills the queue exactly, while the next case would pass
    // it by 200 bytes and is refused whole.
    QVERIFY(gate.Decide(TAudioGate::MaxQueuedBytes - 400, 400).Queue);
    QVERIFY(!gate.Decide(TAudioGate::MaxQueuedBytes - 200, 400).Queue);
    QVERIFY(!gate.Decide(TAudioGate::MaxQueuedBytes, 1).Queue);
    // A block larger than the bound never grows the queue either.
    QVERIFY(!gate.Decide(1, 20000).Queue);
  }

  void outputRampsToTheMiddleAndBackAroundUnchangedSamples() {
    TOutputRamp ramp;
    std::vector<uint8_t> out;
    const uint8_t high[] = {0xFF, 0xFF, 0x00, 0xFF};
    // From silence the sound comes in gently, then the samples as they are.
    ramp.Shape(high, 4, out);
    // The first sample itself completes the climb, so the ramp adds one byte less than
    // RampSamples.
    QCOMPARE(int(out.size()), TOutputRamp::RampSamples - 1 + 4);
    QVERIFY(std::equal(high, high + 4, out.end() - 4));
    const auto steep = [](const std::vector<uint8_t>& v, uint8_t from) {
      int worst = 0, last = from;
      // Finds the largest step between neighbours, counting the one from the starting level: from
      // 0x80, the bytes 0x82, 0x85 give 3.
      for (uint8_t b : v) worst = std::max(worst, std::abs(b - last)), last = b;
      return worst;
    };
    // The last four bytes are left out because the samples themselves jump by 255.
    QVERIFY(steep({out.begin(), out.end() - 4}, 0x80) <= 2);
    // A pause ramps from the last level down to the middle.
    ramp.Shape(nullptr, 0, out);
    // Shape replaces what out held: the eight-bit samples of the first call are gone.
    QCOMPARE(int(out.size()), TOutputRamp::RampSamples - 1);
    QVERIFY(steep(out, 0xFF) <= 2);
    QVERIFY(std::abs(out.back() - 0x80) <= 2);
    // Already there: nothing more, and a block at the middle level needs no ramp.
    ramp.Shape(nullptr, 0, out);
    QVERIFY(out.empty());
    const uint8_t middle[] = {0x80, 0x00};
    ramp.Shape(middle, 2, out);
    QCOMPARE(out, (std::vector<uint8_t>{0x80, 0x00}));
    // Between blocks with sound nothing is added, whatever the levels: a
    // jump there is the speaker's own edge.
    ramp.Shape(high + 2, 2, out);
    QCOMPARE(out, (std::vector<uint8_t>{0x00, 0xFF}));
    // The last level was 0xFF and this block starts at 0x00, so a ramp added between blocks would
    // show here.
    ramp.Shape(high + 2, 1, out);
    QCOMPARE(out, (std::vector<uint8_t>{0x00}));
  }

  void audioWithoutDeviceRunsSilently() {
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    TSdlAudio audio;
    QVERIFY(!audio.Open());
    QVERIFY(!audio.IsOpen());
    const uint8_t block[400] = {};
    audio.QueueBlock(block, 400);  // dropped, no crash
    audio.Close();
  }

  void audioOnTheDummyDevice() {
    qputenv("SDL_AUDIODRIVER", "dummy");
    TSdlAudio audio;
    // QSKIP leaves the function, so nothing below runs without an open device.
    if (!audio.Open()) QSKIP("SDL has no dummy audio driver here");
    uint8_t block[400];
    // A square wave with a period of 40 samples, ten periods to a block.
    for (int i = 0; i < 400; ++i) block[i] = i % 40 < 20 ? 0x00 : 0xFF;
    // 400,000 bytes are offered without a pause, over twenty times the 20,000 that the gate test
    // shows to be above the bound.
    for (int i = 0; i < 1000; ++i) audio.QueueBlock(block, 400);  // never waits
    audio.QueueBlock(block, 0);
    audio.Close();
    QVERIFY(!audio.IsOpen());
  }
};

// No window is created here, so the tests run without a display.
QTEST_GUILESS_MAIN(TMainFormKeysTest)
#include "test_mainform_keys.moc"
