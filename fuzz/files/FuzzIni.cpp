// The settings reader and writer on fuzzed file contents: reading never
// fails, written values read back, a second save changes nothing, and the
// file operations give the same bytes as the text operations.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/Settings.h"
#include "fuzz/files/FuzzTempFile.h"

namespace {

// Four values from the input's first bytes, the extremes among them.
int32_t ValueFrom(const uint8_t* data, size_t size, size_t i) {
  uint32_t v = 0;
  for (size_t k = 0; k < 4; ++k) v = (v << 8) | (i * 4 + k < size ? data[i * 4 + k] : 0);
  switch (v % 7) {
    case 0: return INT32_MIN;
    case 1: return INT32_MAX;
    case 2: return static_cast<int32_t>(v % 3);
    default: return static_cast<int32_t>(v);
  }
}

std::string WriteAll(std::string text, const int32_t (&v)[4]) {
  text = IniWriteValue(text, "ekran", "x2", std::to_string(v[0]));
  text = IniWriteValue(text, "ekran", "xk", std::to_string(v[1]));
  text = IniWriteValue(text, "ekran", "yk", std::to_string(v[2]));
  text = IniWriteValue(text, "emulacija", "uspori", std::to_string(v[3]));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  TSettings before = ParseSettings(input);
  (void)before;
  for (const char* key : {"x2", "xk", "yk", "uspori"}) {
    if (auto value = IniReadValue(input, "ekran", key)) (void)IniParseInteger(*value);
  }

  const int32_t v[4] = {ValueFrom(data, size, 0), ValueFrom(data, size, 1),
                        ValueFrom(data, size, 2), ValueFrom(data, size, 3)};
  std::string written = WriteAll(input, v);
  TSettings after = ParseSettings(written);
  if (after.DoubleSize != v[0] || after.SavedLeft != v[1] || after.SavedTop != v[2] ||
      after.Throttle != v[3])
    std::abort();
  if (WriteAll(written, v) != written) std::abort();

  static const std::string path = FuzzTempPath(SettingsFileName);
  FuzzWriteFile(path, data, size);
  TSettings loaded;
  const bool small = size <= MaxSettingsFileSize;
  // A file too large to read is reported at start-up.
  if (LoadSettingsFile(path, loaded).empty() != small) std::abort();
  if (FuzzReadFile(path) != input) std::abort();  // loading never rewrites a file
  // Whatever is written reads again: nothing larger than the limit.
  const bool writes = small && written.size() <= MaxSettingsFileSize;
  std::string message = SaveSettingsFile(path, v[0], v[1], v[2], v[3]);
  if (message.empty() != writes) std::abort();
  if (FuzzReadFile(path) != (writes ? written : input)) std::abort();
  return 0;
}
