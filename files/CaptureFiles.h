// Files of the window's captures (screenshots, sound and session
// recordings): numbered names beside the snapshots that never replace an
// older file.
#pragma once

#include <string>
#include <vector>

// Creates dir + stem + NNN + each of exts, for the smallest number NNN (three
// digits or more, from 001) at which none of them exists, each file created
// anew and empty. Stores their paths and open descriptors (write only) in
// paths and fds. Returns "" or the text of the error that stopped it (then
// nothing is left created).
std::string CreateNumberedFiles(const std::string& dir, const std::string& stem,
                                const std::vector<std::string>& exts, std::vector<std::string>& paths,
                                std::vector<int>& fds);
