// A session recording: the machine's snapshot at a frame boundary, and a key
// script of every key event the machine receives after it, each with its
// frame counted from the snapshot. kavor-headless --load SNAPSHOT --keys
// SCRIPT --record-frames replays it to the same machine.
//
// How to drive it: Start at a frame boundary (inside the frame callback's
// event step), make the recorder the machine's key log, Stop at a frame
// boundary. A write that fails (a full disk) closes the script at its last
// whole line, so the file stays a valid script, and ends the recording:
// Failure() then tells why.
#pragma once

#include <cstdint>
#include <string>

#include "machine/Machine.h"

class TSessionRecorder : public TKeyLog {
 public:
  ~TSessionRecorder() override;
  // Writes the snapshot (Stem + NNN + ".dmp") and opens the script (".keys")
  // under new numbered names in dir, the script opening with the snapshot's
  // CRC-32 and the key state beside it. Returns "" or the error text; on an
  // error nothing is recording and no file is left behind.
  std::string Start(const std::string& dir, const TMachine& m);
  // Writes the event's line.
  void KeyEvent(const TKeyEvent& event) override;
  // Writes the "end" line at the machine's frame and closes the script.
  // Returns "" or the text of the first error met (once: Failure() is then
  // "" again).
  std::string Stop(const TMachine& m);
  bool Recording() const { return Fd >= 0; }
  // The first write error's text, "" while all is well.
  std::string Failure() const;
  const std::string& ScriptPath() const { return Script; }
  const std::string& SnapshotPath() const { return Snapshot; }

  static constexpr const char* Stem = "Kavor-sesija-";

 private:
  // Appends one line; a failure cuts the file back to its last whole line
  // and ends the recording.
  void WriteLine(const std::string& line);

  int Fd = -1;
  int64_t StartFrame = 0;
  int64_t Length = 0;  // bytes of whole lines written
  int Error = 0;
  std::string Script, Snapshot;
};
