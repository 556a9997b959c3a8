/*
 * Makes a uniquely named directory for each object and deletes it in the destructor, beside
 * whole-file helpers that do not report stream failures.
 */
#include "tests/files/TempDir.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <stdlib.h>

TTempDir::TTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kavor-files-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern must be writable and afterwards holds the real
  // name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  Dir = pattern + "/";
}

TTempDir::~TTempDir() {
  std::error_code ec;
  // Restore permissions a test took away so the tree can be removed.
  for (auto& entry : std::filesystem::recursive_directory_iterator(Dir, ec))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  // The walk yields what lies below Dir but not Dir itself, whose write and search bits removing
  // its entries needs.
  std::filesystem::permissions(Dir, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(Dir, ec);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file and an empty one both give an empty vector; FileExists tells them apart.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  // With ec, a failed lookup gives false instead of throwing.
  return std::filesystem::exists(path, ec);
}
