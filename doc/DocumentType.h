#pragma once
// The document type of a file, from the last extension of its name,
// compared without case: bmp, tif → still image (1), seq → BMP sequence
// (2), mpg, m1v, m2v → MPEG stream (3), yuv, y → raw sequence (4),
// 264 → H.264 stream (5); anything else 0.
#include <cstddef>
#include <cstdint>
#include <string>

int DocumentTypeFromPath(const std::string& path);

// The path without the file name's last extension: the stem that a BMP
// sequence's further frames and an H.264 stream's files are named from.
std::string SequenceStemPath(const std::string& path);

// How a file reaches a document: one of the four open commands, or its name
// alone (a recent file whose command is not known).
enum class OpenCommand { Image, Sequence, MpegStream, H264Stream, ByName };

// What opening a file with a command does: the document type and, for a
// still picture, whether it is read as TIFF. Type 0 with a plain message
// (naming the file types that are taken) when the command does not take the
// file.
struct OpenPlan {
    int type = 0;
    bool tiff = false;
    std::string refusal;
};

// The command decides the type. Open Mpeg Stream and Open H.264 Stream take
// any file (their openers check its first bytes); Open Image takes .bmp and
// .tif/.tiff by name, and a file of another name that starts as a bitmap or
// a TIFF does; Open Sequence takes .yuv, .y and .seq; by name, the type
// comes from the extension. `head` holds the file's first bytes (as many
// as it has, up to four).
OpenPlan PlanOpen(OpenCommand command, const std::string& path, const uint8_t* head, size_t headBytes);

// The command that opens a document of the given type again; ByName for 0.
OpenCommand CommandForType(int type);
