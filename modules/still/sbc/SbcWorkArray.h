#pragma once
// A work array of the subband library from the platform's allocator, which
// returns null instead of throwing, so each routine can show its own
// allocation message; released when it goes out of scope.
#include <cstddef>

#include "platform/Memory.h"

template <class T>
class SbcWorkArray {
public:
    explicit SbcWorkArray(size_t count) : data_(ostrel::platform::AllocArray<T>(count == 0 ? 1 : count)) {}
    ~SbcWorkArray() { ostrel::platform::FreeBlock(data_); }
    SbcWorkArray(const SbcWorkArray&) = delete;
    SbcWorkArray& operator=(const SbcWorkArray&) = delete;

    explicit operator bool() const { return data_ != nullptr; }
    T* get() const { return data_; }
    T& operator[](size_t i) const { return data_[i]; }

private:
    T* data_;
};
