#include "files/ImageFiles.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "machine/FileIo.h"

namespace {

constexpr std::array<uint32_t, 256> CrcTable = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutLittle(uint8_t* out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Length, type, data, CRC of type and data.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBig32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBig32(out, Crc32(out.data() + start, out.size() - start));
}

constexpr uint32_t WavHeaderSize = 44;
constexpr uint32_t SampleRate = 22050;
// Samples gathered before a write: about 0.7 s of sound.
constexpr size_t WavBufferBytes = 16384;

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = CrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint32_t Adler32(const uint8_t* data, size_t size, uint32_t adler) {
  uint32_t a = adler & 0xFFFF, b = adler >> 16;
  for (size_t i = 0; i < size; ++i) {
    a = (a + data[i]) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

std::vector<uint8_t> EncodePng1(const uint8_t* rows, int width, int height, int stride) {
  const size_t rowBytes = static_cast<size_t>(width + 7) / 8;
  // The raw scan lines: filter type 0 (none), then the row's bytes.
  std::vector<uint8_t> raw;
  raw.reserve((rowBytes + 1) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    const uint8_t* row = rows + static_cast<size_t>(y) * static_cast<size_t>(stride);
    raw.insert(raw.end(), row, row + rowBytes);
  }
  // A zlib stream of stored (uncompressed) deflate blocks of up to 65535 bytes.
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t done = 0;
  do {
    const size_t n = std::min<size_t>(raw.size() - done, 65535);
    const bool last = done + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(done),
             raw.begin() + static_cast<std::ptrdiff_t>(done + n));
    done += n;
  } while (done < raw.size());
  PutBig32(z, Adler32(raw.data(), raw.size()));

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBig32(header, static_cast<uint32_t>(width));
  PutBig32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {1, 0, 0, 0, 0});  // 1 bit, grey, deflate, filters, no interlace
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", z);
  PutChunk(png, "IEND", {});
  return png;
}

std::string WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return FileErrorText(errno);
  int err = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) err = errno ? errno : EIO;
  if (std::fclose(f) != 0 && err == 0) err = errno ? errno : EIO;
  return err ? FileErrorText(err) : "";
}

TWavWriter::~TWavWriter() { Close(); }

std::string TWavWriter::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | UserFileFlags, 0666);
  if (fd < 0) return FileErrorText(errno);
  return Attach(fd);
}

std::string TWavWriter::Attach(int fd) {
  Close();
  Fd = fd;
  Written = 0;
  Error = 0;
  Pending.clear();
  Pending.reserve(WavBufferBytes);
  int err = WriteHeader();
  // The samples follow the header: pwrite left the file offset at 0.
  if (!err && ::lseek(Fd, WavHeaderSize, SEEK_SET) < 0) err = errno;
  if (err) {
    Fail(err);
    return Close();
  }
  return "";
}

void TWavWriter::QueueBlock(const uint8_t* samples, int count) {
  if (Fd < 0 || count <= 0) return;
  Pending.insert(Pending.end(), samples, samples + count);
  if (Pending.size() >= WavBufferBytes) Flush();
}

void TWavWriter::Flush() {
  if (Fd < 0 || Pending.empty()) return;
  size_t done = 0;
  const int err = WriteAll(Fd, Pending.data(), Pending.size(), &done);
  Written += done;
  Pending.clear();
  if (err) Fail(err);
}

int TWavWriter::WriteHeader() {
  // A RIFF file counts its sizes in 32 bits; a longer recording keeps the
  // largest sizes the header can say.
  const uint32_t data =
      static_cast<uint32_t>(std::min<uint64_t>(Written, 0xFFFFFFFFu - WavHeaderSize));
  uint8_t h[WavHeaderSize] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E',
                              'f', 'm', 't', ' ', 16, 0, 0, 0,
                              1, 0,  // PCM
                              1, 0,  // mono
                              0, 0, 0, 0, 0, 0, 0, 0,
                              1, 0,  // bytes per sample frame
                              8, 0,  // bits per sample
                              'd', 'a', 't', 'a', 0, 0, 0, 0};
  PutLittle(h + 4, data + WavHeaderSize - 8, 4);
  PutLittle(h + 24, SampleRate, 4);
  PutLittle(h + 28, SampleRate, 4);  // bytes per second
  PutLittle(h + 40, data, 4);
  // The header's bytes exist already (but for the first time), so rewriting
  // them needs no room on a full disk.
  for (size_t done = 0; done < sizeof h;) {
    const ssize_t n = ::pwrite(Fd, h + done, sizeof h - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

void TWavWriter::Fail(int err) {
  if (!Error) Error = err;
  Pending.clear();
  // Whatever reached the file stays, as a file whose header says so; a
  // sample the disk took only partly is cut off.
  if (::ftruncate(Fd, static_cast<off_t>(WavHeaderSize + Written)) != 0) {
    // Then the file is longer than its header says; players go by the header.
  }
  WriteHeader();
  ::close(Fd);
  Fd = -1;
}

std::string TWavWriter::Close() {
  if (Fd >= 0) {
    Flush();
    if (Fd >= 0) {
      if (int err = WriteHeader()) {
        Fail(err);
      } else {
        const int fd = Fd;
        Fd = -1;
        if (::close(fd) != 0 && errno != EINTR && !Error) Error = errno;
      }
    }
  }
  const int err = Error;
  Error = 0;
  return err ? FileErrorText(err) : "";
}
