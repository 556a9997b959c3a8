/*
 * Records a session as a snapshot file plus a text script that grows by one line per key event.
 * Start writes the snapshot first, then the script's opening lines; KeyEvent and Stop add the
 * rest, all through WriteLine. Fd is the shared state: it is non-negative only while recording,
 * and a failed write resets it, which turns later calls into no-ops and leaves the cause in Error.
 */
#include "files/Session.h"

#include <cerrno>
#include <cstdio>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

#include "files/CaptureFiles.h"
#include "files/ImageFiles.h"
#include "files/KeyScript.h"
#include "files/Snapshot.h"
#include "machine/FileIo.h"

TSessionRecorder::~TSessionRecorder() {
  if (Fd >= 0) ::close(Fd);
}

std::string TSessionRecorder::Start(const std::string& dir, const TMachine& m) {
  // A second Start during a recording changes nothing and reports success.
  if (Fd >= 0) return "";
  std::vector<std::string> paths;
  std::vector<int> fds;
  if (std::string failure = CreateNumberedFiles(dir, Stem, {".keys", ".dmp"}, paths, fds); !failure.empty())
    return failure;
  ::close(fds[1]);
  Fd = fds[0];
  // Fd may already be -1 here, since a failed WriteLine closes it.
  auto undo = [&](const std::string& failure) {
    if (Fd >= 0) ::close(Fd);
    Fd = -1;
    ::unlink(paths[0].c_str());
    ::unlink(paths[1].c_str());
    return failure;
  };
  if (std::string failure = SaveSnapshot(paths[1], m.Regs, m.Mem); !failure.empty()) return undo(failure);
  // The CRC-32 of the file's bytes, record then memory, ties the script to it.
  const uint32_t crc = Crc32(m.Mem, SnapshotMemBytes,
                             Crc32(reinterpret_cast<const uint8_t*>(&m.Regs), sizeof m.Regs));
  Script = paths[0];
  Snapshot = paths[1];
  StartFrame = m.FrameCount;
  Length = 0;
  Error = 0;
  char crcText[16];
  std::snprintf(crcText, sizeof crcText, "0x%08X", crc);
  const std::string name = Snapshot.substr(Snapshot.rfind('/') + 1);
  WriteLine("# Kavor session: kavor-headless --load " + name + " --keys " + Script.substr(Script.rfind('/') + 1) +
            " --record-frames");
  WriteLine(std::string("0 snapshot ") + crcText);
  WriteLine(FormatKeyState(KeyStateOf(m)));
  // One check covers all three lines: after a failure WriteLine returns at once, so the first
  // error is kept.
  if (Error) return undo(FileErrorText(Error));
  return "";
}

void TSessionRecorder::KeyEvent(const TKeyEvent& event) {
  if (Fd < 0) return;
  TKeyEvent e = event;
  // With StartFrame 500, an event at frame 512 is written as frame 12.
  e.Frame -= StartFrame;
  WriteLine(FormatKeyEvent(e));
}

void TSessionRecorder::WriteLine(const std::string& line) {
  if (Fd < 0) return;
  const std::string text = line + "\n";
  size_t done = 0;
  const int err = WriteAll(Fd, reinterpret_cast<const uint8_t*>(text.data()), text.size(), &done);
  if (!err) {
    // Counts only lines written whole, so it is the offset to cut back to after a partial write.
    Length += static_cast<int64_t>(done);
    return;
  }
  Error = err;
  // A line the disk took only partly is cut off: the script stays valid.
  if (::ftruncate(Fd, static_cast<off_t>(Length)) != 0) {
    // The partial line then stays; the parser names it.
  }
  ::close(Fd);
  Fd = -1;
}

std::string TSessionRecorder::Stop(const TMachine& m) {
  if (Fd >= 0) {
    WriteLine(std::to_string(m.FrameCount - StartFrame) + " end");
    // Tested again because writing the end line may itself have failed and closed the file.
    if (Fd >= 0) {
      if (::close(Fd) != 0 && errno != EINTR && !Error) Error = errno;
      Fd = -1;
    }
  }
  const std::string failure = Failure();
  Error = 0;
  return failure;
}

std::string TSessionRecorder::Failure() const { return Error ? FileErrorText(Error) : ""; }
