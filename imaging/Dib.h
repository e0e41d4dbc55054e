#pragma once
// CDib: the picture every window and module exchanges. One storage area
// holds the 40-byte info header, the colour table and the bottom-up pixel
// rows (each padded to 4 bytes, 24-bit pixels as blue, green, red). The
// object owns that area; pictures pass between windows only by Copy.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "imaging/DibFormat.h"
#include "imaging/YuvPlanes.h"

class CDib {
public:
    CDib();
    virtual ~CDib();
    CDib(const CDib&) = delete;
    CDib& operator=(const CDib&) = delete;

    std::string title;  // set by modules for result pictures
    std::string name;   // file name without folder and extension after a load
    std::string path;   // the path given to the last load or preparation

    // Loaders: storage size in bytes, or -1 (after a message, except when
    // the file cannot be opened at all: then errno says why). A failed load
    // leaves the picture as it was. toGray turns the picture (or its colour
    // table) grey.
    int LoadDibFile(const std::string& path, bool toGray);
    int LoadTifFile(const std::string& path, bool toGray);
    // First picture of an MPEG-1/2 stream, through the video decoder.
    int PrepareDibforMpegFile(const std::string& path);
    // First picture of a raw YUV or Y sequence, through its header.
    int PrepareDibforYUVFile(const std::string& path);
    // A blank 24-bit picture whose bits a producer fills itself: 1, or 0
    // when no storage could be had.
    int PrepareDib(const std::string& path, int height, int width);
    // A decoded 4:2:0 frame of the picture's size into its bits.
    void StoreYUVFrame(const YuvPlanes& planes, int frameNumber = 0, const char* pictureType = nullptr,
                       int pictureCode = 0);

    void Copy(const CDib& source);

    // Savers: true on success; every failure is reported.
    bool SaveDibFile(const std::string& path) const;
    bool SaveTifFile(const std::string& path, bool grey) const;
    // TIFF (grey) when the file type is tif or tiff, else BMP.
    bool SaveByFileType(const std::string& path) const;

    void SetMpegBitrate(int kbits) { mpegBitrate_ = kbits; }
    int GetMpegBitrate() const { return mpegBitrate_; }

    bool IsValid() const { return valid_; }
    void SetValid(bool valid) { valid_ = valid; }
    int GetHeight() const;     // -1 when there is no picture
    int GetWidth() const;      // 1 when there is no picture
    int GetNumColors() const;  // colour-table entries; -1 for 16 bits
    int GetBitCount() const;   // 0 when there is no picture
    uint32_t GetRowStride() const;  // bytes per stored row

    uint8_t* GetStorage() { return storage_.get(); }
    const uint8_t* GetStorage() const { return storage_.get(); }
    BitmapInfoHeader* GetInfoHeader();
    const BitmapInfoHeader* GetInfoHeader() const;
    uint8_t* GetBitmapInfo() { return storage_.get(); }  // header followed by the colour table
    const uint8_t* GetBitmapInfo() const { return storage_.get(); }
    RgbQuad* GetPalette();  // null for 24-bit pictures
    const RgbQuad* GetPalette() const;
    uint8_t* GetBits();
    const uint8_t* GetBits() const;

    uint32_t GetStorageSize() const { return storageSize_; }
    uint32_t GetPaletteSize() const { return paletteSize_; }  // bytes, 4 per entry
    uint32_t GetBitsSize() const { return bitsSize_; }

    // Makes room for a 24-bit picture: reuses the storage when it is large
    // enough, else replaces it. Writes the header; the bits are not set and
    // the valid flag is left to the caller. False (picture unchanged) when
    // the size is not positive or memory runs out.
    bool Allocate24Bit(int width, int height);

    // Colour-table index or colour of the pixel at (row from the top,
    // column) as blue, green, red; 0 outside the picture.
    int GetPixelIndex(int row, int column) const;
    BgrPixel GetPixelColor(int row, int column) const;

    // Takes the picture (storage, sizes, valid flag, title, name, path) of
    // another CDib, which is left empty. For loaders that decode into a
    // fresh CDib and keep the old picture when decoding fails.
    void TakePicture(CDib& other);

    // "ROUTINE - Cannot read PATH: REASON": a read that failed, or a folder,
    // named as such, never taken for a file of another kind or a damaged one.
    static void ShowCannotRead(const char* routine, const std::string& path, const std::string& reason);

private:
    struct Free {
        void operator()(uint8_t* p) const;
    };
    using Storage = std::unique_ptr<uint8_t[], Free>;

    // Takes over a complete storage area (header, colour table, bits).
    void Adopt(Storage storage, uint32_t capacity, uint32_t paletteSize, uint32_t bitsSize);
    // Storage of at least `bytes`: the current area when large enough.
    // False when memory runs out.
    bool Reserve(uint32_t bytes);
    void ConvertToGray();
    void SetNameFrom(const std::string& path);

    // Opens a picture file for a loader: its descriptor and size (0 for a
    // device or a pipe); -1, silently and with errno set, when it cannot be
    // opened; -2 after a message when it is a folder or cannot be measured.
    static int OpenPictureFile(const char* routine, const std::string& path, uint64_t* size);
    // Runs `writer` on a temporary that takes `path`'s place when it
    // returns 0. Otherwise the failure is said: the writer's own message
    // (kFailureAlreadyReported), no access or a full disk by their texts,
    // any other errno with the file and the reason.
    static bool SaveThroughTemporary(const std::string& path, const std::function<int(const std::string&)>& writer);

    Storage storage_;
    uint32_t capacity_ = 0;      // bytes allocated, at least storageSize_
    uint32_t storageSize_ = 0;   // header + colour table + bits
    uint32_t paletteSize_ = 0;
    uint32_t bitsSize_ = 0;
    bool valid_ = false;
    int mpegBitrate_ = -1;
};
