// Host file helpers shared by the ROM loader, the snapshot and settings files
// and the tools: the machine's texts for file errors, and where the running
// executable lives.
#pragma once

#include <string>

// The message for a system error number (errno), without a full stop:
// "File not found", "File access denied", "Disk full", "I/O error 5", ...
std::string FileErrorText(int err);

// A file shorter than the bytes asked for.
inline constexpr const char* ReadBeyondEndText = "Read beyond end of file";

// Owns a file descriptor and closes it when the operation leaves, whichever
// step failed.
class TFileHandle {
 public:
  explicit TFileHandle(int fd) : Fd(fd) {}
  ~TFileHandle();
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  int Get() const { return Fd; }
  // Closes now; the system's error number, or 0 when all went well.
  int Close();

 private:
  int Fd;
};

// The directory of the running executable, ending with '/'.
std::string ExecutableDir();
