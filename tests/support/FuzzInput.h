#pragma once
// For fuzz targets whose loaders read files by name: the input goes into a
// file of the target's own scratch folder; messages are counted instead of
// shown (FuzzMessages.h).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/FuzzMessages.h"

namespace ostrel::test {

// A folder of this process, in memory where the system has one; removed at exit.
inline const std::string& FuzzFolder() {
    // Never freed, so that the exit handler can still read it.
    static const std::string* folder = [] {
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        auto* f = new std::string(std::string(base) + "/ostrel-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(*f);
        std::atexit([] { std::filesystem::remove_all(*folder); });
        return f;
    }();
    return *folder;
}

// Writes the bytes to `name` in the scratch folder and returns its path.
inline std::string WriteFuzzFile(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = FuzzFolder() + "/" + name;
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

}  // namespace ostrel::test
