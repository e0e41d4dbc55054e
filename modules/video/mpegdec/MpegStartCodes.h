#pragma once
// The start codes of the video and system layers (the 32-bit words that
// begin with the prefix 00 00 01), and the values the decoder compares.
#include <cstdint>

namespace ostrel::mpegdec {

inline constexpr uint32_t kStartCodePrefix = 0x000001;  // the top 24 bits

// Video layer.
inline constexpr uint32_t kPictureStartCode = 0x00000100;
inline constexpr uint32_t kFirstSliceStartCode = 0x00000101;
inline constexpr uint32_t kLastSliceStartCode = 0x000001AF;
inline constexpr uint32_t kUserDataStartCode = 0x000001B2;
inline constexpr uint32_t kSequenceHeaderCode = 0x000001B3;
inline constexpr uint32_t kExtensionStartCode = 0x000001B5;
inline constexpr uint32_t kSequenceEndCode = 0x000001B7;
inline constexpr uint32_t kGroupStartCode = 0x000001B8;

// System layer.
inline constexpr uint32_t kSystemEndCode = 0x000001B9;
inline constexpr uint32_t kPackStartCode = 0x000001BA;
inline constexpr uint32_t kSystemHeaderCode = 0x000001BB;  // this and above: packets with a length
inline constexpr uint32_t kVideoStream0Code = 0x000001E0;

// Bytes 3 and 4 of a file: the low byte of its first start code.
inline constexpr uint8_t kSequenceHeaderByte = 0xB3;
inline constexpr uint8_t kPackStartByte = 0xBA;

// macroblock_address_increment codes that are no increment.
inline constexpr int kAddressEscape = 34;    // 33 more follow
inline constexpr int kAddressStuffing = 35;  // macroblock_stuffing

// MPEG-2 pictures of more macroblock rows carry slice_vertical_position_extension.
inline constexpr int kSliceExtensionRows = 175;

}  // namespace ostrel::mpegdec
