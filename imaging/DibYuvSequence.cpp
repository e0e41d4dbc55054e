// CDib: the first picture of a raw YUV or Y sequence.
#include <cstdio>

#include "imaging/Dib.h"
#include "imaging/PictureLimits.h"
#include "imaging/YUVReader.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

int CDib::PrepareDibforYUVFile(const std::string& filePath) {
    std::FILE* file = std::fopen(filePath.c_str(), "rb");
    if (!file) return -1;  // silent, like the other loaders
    std::fclose(file);

    // The picture is read before the storage is touched, so a sequence that
    // fails keeps this picture as it was.
    CYUVReader reader;
    if (reader.ReadYUVHeader(filePath) != 0) return -1;
    // The planes are read at the file's size, before it is cut to multiples of 16.
    if (!ostrel::imaging::CheckPictureLimits("PrepareDibforYUVFile", reader.cols, reader.rows)) return -1;
    if (!reader.AllocateYuvFrame()) return -1;
    if (reader.ReadPicture(filePath, 1) != 0) return -1;
    if (!Allocate24Bit(reader.width, reader.height)) {
        ostrel::platform::ShowMessagef("PrepareDibforYUVFile - Cannot allocate memory for a picture of %d x %d",
                                       reader.width, reader.height);
        return -1;
    }
    reader.m_pData = GetBits();
    reader.ConvertYUVFrameDib();

    path = filePath;
    name = ostrel::platform::FileStem(filePath);
    valid_ = true;
    return static_cast<int>(GetStorageSize());
}
