#pragma once
// Grey pictures for the JPEG driver and benchmark: PGM (P5, 8-bit) and
// uncompressed 8- or 24-bit BMP files read into floats, PGM written back,
// and a synthetic test picture.
#include <cstdio>
#include <string>
#include <vector>

#include "imaging/LumImage.h"

// Large blocks on 2 MiB boundaries with transparent huge pages asked for:
// a picture's first touch then costs one page fault per 2 MiB instead of
// per 4 KiB, which dominates a driver's run on virtual machines.
void* AllocateLarge(size_t bytes);
void FreeLarge(void* block);

template <class T>
struct LargeBlockAllocator {
    using value_type = T;
    LargeBlockAllocator() = default;
    template <class U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(AllocateLarge(n * sizeof(T))); }
    void deallocate(T* p, size_t) { FreeLarge(p); }
    bool operator==(const LargeBlockAllocator&) const { return true; }
};

struct BenchPicture {
    int rows = 0;
    int cols = 0;
    std::vector<float, LargeBlockAllocator<float>> samples;  // row-major, 0..255

    // A LumImage record over the samples (valid while the picture lives).
    LumImage View();
};

// False with a reason in `error` when the file cannot be read: a read that
// fails or a folder is named as such ("cannot read PATH: REASON"), never
// taken for a file that is not a picture or is cut short.
bool ReadPicture(const std::string& path, BenchPicture& picture, std::string& error);
// The same from the descriptor `fd`, opened from `path` and read from
// where it stands, its start (the name is for the messages). Interrupted
// reads are made again.
bool ReadPicture(int fd, const std::string& path, BenchPicture& picture, std::string& error);
// The picture as a PGM into an open stream, flushed: 0, or the errno of the
// write that failed; or into a file put in place when it is whole.
int WritePgm(std::FILE* f, const BenchPicture& picture);
bool WritePgm(const std::string& path, const BenchPicture& picture);
// Smooth shading, edges, texture and a little noise: a stand-in for a photograph.
BenchPicture SyntheticPicture(int rows, int cols);
