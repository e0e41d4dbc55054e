#pragma once
// The first bytes of a file, by which the openers tell its kind. A read
// that fails is told apart from a file that is shorter: a folder or a
// failing disk is never "not an MPEG file".
#include <cstddef>
#include <cstdint>
#include <string>

struct FileHead {
    bool opened = false;  // false: the file could not be opened (error says why)
    int error = 0;        // errno of the open or of a read that failed; 0 when read
    size_t size = 0;      // bytes read: all four, or what a shorter file holds
    uint8_t bytes[4] = {0, 0, 0, 0};
};

// Reads the first four bytes of `path`; an interrupted read is tried again.
FileHead ReadFileHead(const std::string& path);

// The message for a head that could not be read: the file and the reason.
std::string FileHeadReadFailure(const std::string& path, int error);
