// The live sound output against a simulated device that drains its queue at
// 22050 samples a second in simulated time, 512 bytes at a time as SDL does,
// while paced frames of 400 samples arrive a little slower or faster than
// every 19 ms, each late or early by its own amount.
#include <QtTest>

#include <cmath>
#include <random>
#include <vector>

#include "frontend/SdlAudio.h"

namespace {

// A square tone, one level for 20 samples and the other for the next 20.
std::vector<uint8_t> Tone(int count, int& phase) {
  std::vector<uint8_t> block(static_cast<size_t>(count));
  for (uint8_t& s : block) s = ((phase++ / 20) % 2) ? 0xFF : 0x00;
  return block;
}

struct TDeviceRun {
  int Pauses = 0;        // ran dry after the first five seconds
  int Refused = 0;       // blocks dropped for a full queue
  uint32_t MaxQueued = 0;
};

// Runs frames of periodMs, each off by up to jitter of it, for seconds; the
// device takes its chunks while started.
TDeviceRun RunDevice(double periodMs, double jitter, double seconds) {
  constexpr double Chunk = 512;
  TLiveOutput live;
  TDeviceRun run;
  std::mt19937 random(1);
  std::uniform_real_distribution<double> off(-jitter / 2, jitter / 2);
  double queued = 0, now = 0, nextPull = 0;
  bool playing = false;
  int phase = 0;
  const int frames = static_cast<int>(seconds * 1000 / periodMs);
  for (int f = 0; f < frames; ++f) {
    now += periodMs * (1 + off(random)) / 1000;
    for (; playing && nextPull <= now; nextPull += Chunk / TRateMatch::DeviceRate) queued = std::max(0.0, queued - Chunk);
    if (!playing) nextPull = now;
    const std::vector<uint8_t> block = Tone(400, phase);
    const TLiveOutput::TAction a = live.Block(static_cast<uint32_t>(queued), block.data(), 400);
    const bool settled = now > 5;  // the rate learnt
    if (a.Pause) {
      playing = false;
      if (settled) ++run.Pauses;
    }
    if (a.Bytes) queued += static_cast<double>(a.Bytes->size());
    else if (settled) ++run.Refused;
    if (a.Start) playing = true;
    if (settled) run.MaxQueued = std::max(run.MaxQueued, static_cast<uint32_t>(queued));
  }
  return run;
}

}  // namespace

class TAudioTest : public QObject {
  Q_OBJECT

 private slots:
  // Frames at 19 ms and a little off it, as the pacing gives them: once the
  // output has learnt their rate (a gap at most in the first seconds), the
  // tone plays on without a gap and without a dropped block for ten
  // simulated minutes.
  void pacedFramesNeitherRunDryNorOverflow_data() {
    QTest::addColumn<double>("periodMs");
    QTest::addColumn<double>("jitter");
    QTest::newRow("19 ms") << 19.0 << 0.0;
    QTest::newRow("19.4 ms, events and painting between frames") << 19.4 << 0.1;
    QTest::newRow("20 ms, a late sleep every frame") << 20.0 << 0.1;
    QTest::newRow("18.7 ms, a fast clock") << 18.7 << 0.05;
  }
  void pacedFramesNeitherRunDryNorOverflow() {
    QFETCH(double, periodMs);
    QFETCH(double, jitter);
    const TDeviceRun run = RunDevice(periodMs, jitter, 600);
    QCOMPARE(run.Pauses, 0);
    QCOMPARE(run.Refused, 0);
    QVERIFY2(run.MaxQueued < TAudioGate::MaxQueuedBytes, qPrintable(QString::number(run.MaxQueued)));
  }

  // Unpaced frames come far too fast: the queue stays bounded, the rest is
  // dropped, as before.
  void unpacedFramesStayBounded() {
    const TDeviceRun run = RunDevice(2, 0, 10);
    QVERIFY(run.Refused > 0);
    QVERIFY(run.MaxQueued <= TAudioGate::MaxQueuedBytes);
  }

  // Stretching keeps the two levels and moves no edge by a device sample or
  // more: edge k of the tone, every 20 machine samples, stays at its time.
  void stretchedBlocksKeepTheirEdges() {
    TRateMatch rate;
    int phase = 0;
    std::vector<uint8_t> out, all;
    for (int f = 0; f < 50; ++f) {
      const std::vector<uint8_t> block = Tone(400, phase);
      rate.Stretch(block.data(), 400, TRateMatch::TargetBytes, out);
      all.insert(all.end(), out.begin(), out.end());
    }
    const double devicePerMachine = TRateMatch::DeviceRate / TRateMatch::PacedRate;
    QVERIFY(std::abs(static_cast<double>(all.size()) - 50 * 400 * devicePerMachine) < 2);
    int edge = 0;
    for (size_t i = 1; i < all.size(); ++i) {
      QVERIFY(all[i] == 0x00 || all[i] == 0xFF);
      if (all[i] == all[i - 1]) continue;
      ++edge;
      QVERIFY2(std::abs(static_cast<double>(i) - edge * 20 * devicePerMachine) < 1.001, qPrintable(QString::number(i)));
    }
    QCOMPARE(edge, 50 * 400 / 20 - 1);
  }
};

QTEST_APPLESS_MAIN(TAudioTest)
#include "test_audio.moc"
