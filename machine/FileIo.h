// Host file helpers shared by the ROM loader, the snapshot and settings files
// and the tools: the machine's texts for file errors, and where the running
// executable lives.
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

// The message for a system error number (errno), without a full stop:
// "File not found", "File access denied", "Disk full", "I/O error 5", ...
std::string FileErrorText(int err);

// As FileErrorText, but where that would give only "I/O error N", the
// system's own text for the number ("Resource temporarily unavailable"),
// for the tools, whose messages are their own.
std::string SystemErrorText(int err);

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

// Writes all of buf, going on after interrupted and short writes. Returns 0
// or the system's error number; a device that takes nothing counts as full.
// When written is given, it receives the bytes that did reach the file.
int WriteAll(int fd, const uint8_t* buf, size_t count, size_t* written = nullptr);

// Replaces the file at path with the concatenation of parts in one step: the
// bytes go to a new file in the same directory, are flushed to the disk and
// the new file is renamed over the old one, so that a failure at any step
// leaves the old file as it was. A symbolic link is followed and stays a
// link; a replaced file keeps its permissions. An existing file the user may
// not write is refused, as opening it would be. Where no new file can be
// made beside it (a directory the user may not write), and for anything but
// a regular file, the bytes are written into path directly. Returns 0 or the
// system's error number.
struct TFilePart {
  const void* Data;
  size_t Size;
};
int ReplaceFile(const std::string& path, std::initializer_list<TFilePart> parts);

// Reads up to count bytes into buf, stopping only at the end of the file, and
// stores the number of bytes placed in got. Returns 0 or the error number.
int ReadAll(int fd, uint8_t* buf, size_t count, size_t& got);

// Flags for opening the user's files: O_NONBLOCK changes nothing for a
// regular file, and turns a pipe or terminal chosen by mistake into an error
// instead of an endless wait.
inline constexpr int UserFileFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// The directory of the running executable, ending with '/'.
std::string ExecutableDir();
