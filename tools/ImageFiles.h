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

// An audio output that appends every block to a WAV file.
class TWavWriter : public TAudioOutput {
 public:
  ~TWavWriter() override;
  // Creates path with an empty WAV header. Returns "" or the error text.
  std::string Open(const std::string& path);
  void QueueBlock(const uint8_t* samples, int count) override;
  // Completes the header's sizes and closes the file. Returns "" or the error.
  std::string Close();
  // Samples written so far.
  uint64_t Samples() const { return Written; }

 private:
  std::FILE* File = nullptr;
  uint64_t Written = 0;
  int Error = 0;  // the first errno met while writing
};
