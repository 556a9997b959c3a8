// The headless runner's output files: the screen picture as a PNG (one bit a
// pixel, stored deflate blocks, written without a library) and the sound as
// a WAV file (22050 Hz, unsigned 8-bit, mono) that grows block by block.
//
// Both report failures as the machine's file error texts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "machine/Machine.h"

// CRC-32 (ISO-HDLC polynomial, as PNG chunks use it), continuing from crc.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
// Adler-32 (the zlib stream checksum), continuing from adler.
uint32_t Adler32(const uint8_t* data, size_t size, uint32_t adler = 1);

// The bytes of a PNG file of a one-bit grey image (1 is white); rows of
// stride bytes, most significant bit leftmost.
std::vector<uint8_t> EncodePng1(const uint8_t* rows, int width, int height, int stride);

// Writes bytes to path, replacing it. Returns "" or the error text.
std::string WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// An audio output that appends every block to a WAV file. The file is a
// valid WAV from the start: its header says how many samples it holds when
// the writer closes, and also when a write fails (a full disk), in which case
// the samples written before the failure are kept and later blocks dropped.
class TWavWriter : public TAudioOutput {
 public:
  ~TWavWriter() override;
  // Creates (or replaces) path with an empty WAV. Returns "" or the error text.
  std::string Open(const std::string& path);
  // The same on a file already created and empty; the writer closes it.
  std::string Attach(int fd);
  void QueueBlock(const uint8_t* samples, int count) override;
  // Writes what is pending, completes the header and closes the file.
  // Returns "" or the text of the first error met since Open, once.
  std::string Close();
  bool IsOpen() const { return Fd >= 0; }
  // True once a write has failed; the file is then closed and valid.
  bool Failed() const { return Error != 0; }
  // Samples in the file so far, pending ones included.
  uint64_t Samples() const { return Written + Pending.size(); }

 private:
  void Flush();
  // Puts the header for the samples written at the file's start.
  int WriteHeader();
  // Records the first error, completes the header and closes the file.
  void Fail(int err);

  int Fd = -1;
  uint64_t Written = 0;  // samples that reached the file
  int Error = 0;         // the first errno met
  std::vector<uint8_t> Pending;
};
