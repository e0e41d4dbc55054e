#pragma once
// An MPEG-2 transport stream (188-byte packets, each opening with the sync
// byte 47 hexadecimal) holds its video in packets the decoder does not
// unwrap: read as an elementary stream it is all damage, so it is told
// apart by its first bytes and refused.
#include <cstddef>
#include <cstdint>

namespace ostrel::mpegdecode {

inline constexpr size_t kTransportPacketSize = 188;
// Packets whose sync bytes must stand in step.
inline constexpr size_t kTransportPacketsChecked = 5;
// The first bytes that tell a transport stream, one packet of lead-in (a
// stream cut in the middle of a packet) included.
inline constexpr size_t kTransportHeadSize = kTransportPacketSize * kTransportPacketsChecked;

// True when `head` (the first `size` bytes of a stream) holds the sync byte
// at 188-byte steps: five packets from one of the first 188 bytes, or, for
// a stream shorter than that, every packet it holds from its first byte
// (two at least). A stream that opens with a start code (00 00 01, zero
// bytes of stuffing before it allowed), as every elementary and program
// stream does, never is one, whatever bytes in step its data holds.
bool IsTransportStream(const uint8_t* head, size_t size);

}  // namespace ostrel::mpegdecode
