#pragma once
// The JPEG encoder's entry points: code a grey float picture as a baseline
// (or extended sequential) greyscale JFIF file, or only count its bytes; and
// find the quality whose bit rate comes closest to a target.
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

struct LumImage;

// The coded file's fixed name in the user output folder.
inline constexpr const char* kJpegBitstreamFileName = "JpegCodedImageBitStream.jpg";

// Huffman choices.
inline constexpr int kJpegHuffmanFixedLength = 0;
inline constexpr int kJpegHuffmanStandard = 1;
inline constexpr int kJpegHuffmanOptimal = 2;

// Restart kinds: restartValue counts MCU rows, or (any other kind) MCUs.
inline constexpr int kJpegRestartBlocks = 0;
inline constexpr int kJpegRestartRows = 1;

// Codes plane 0 of a FLOAT LumImage (values 0..255). quality 1..100 (lower
// counts as 1, higher as 100); table 0 Standard Y, 1 Standard UV, 2 Flat,
// 3 High-Emphasis; huffman 0 fixed-length, 2 optimal, else standard;
// restartValue 0 means no restart markers. countOnly nonzero writes nothing;
// otherwise the file kJpegBitstreamFileName is written in userFolder, and an
// existing file there is replaced only when the new one is complete.
// Returns bits per pixel, or -1.0 after a failure it has reported (a bad
// picture or table number, a file that cannot be written, exhausted memory,
// a failing temporary file).
float JpegEncoder(const LumImage* image, int quality, int table, int huffman, int restartValue, int restartKind,
                  int countOnly, const std::string& userFolder = std::string());

// JpegEncoder with the quality chosen once the output is open (a search
// over count-only runs, say): a file that may not be replaced refuses the
// run before any coding. chooseQuality returns nothing after a failure it
// has reported, which ends the run; `chosen`, when given, receives the
// quality.
float JpegEncoderChoosingQuality(const LumImage* image, const std::function<std::optional<int>()>& chooseQuality,
                                 int table, int huffman, int restartValue, int restartKind,
                                 const std::string& userFolder, int* chosen = nullptr);

// JpegEncoder into `out`, a stream the caller opened and puts in place
// itself (null: count only): bits per pixel of the bytes coded, or -1.0
// after a failure it has reported. The run flushes the stream at its end;
// `writeError`, when given, receives the errno of the first write to it
// that failed (0: every byte reached the stream's file), which the stream
// itself does not keep.
float JpegEncoderToStream(const LumImage* image, int quality, int table, int huffman, int restartValue,
                          int restartKind, std::FILE* out, int* writeError = nullptr);

// The quality 1..100 whose count-only bit rate comes closest to targetBpp,
// by bisection in at most seven encoder runs; -1 when an encoder run failed.
int JpegQualitySearch(float targetBpp, const LumImage* image, int table, int huffman, int restartValue,
                      int restartKind);
