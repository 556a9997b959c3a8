// A fresh directory under the system's temporary directory for one test,
// removed with everything in it when the test ends. Helpers read and write
// whole files as bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  // The directory's path, ending with '/'.
  const std::string& Path() const { return Dir; }
  // The path of name inside the directory.
  std::string File(const std::string& name) const { return Dir + name; }

 private:
  std::string Dir;
};

// The whole file as bytes; empty when it cannot be read.
std::vector<uint8_t> ReadBytes(const std::string& path);
// Replaces the file with bytes.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Replaces the file with the characters of text.
void WriteText(const std::string& path, const std::string& text);
// The whole file as characters.
std::string ReadText(const std::string& path);
// True when the file exists.
bool FileExists(const std::string& path);
