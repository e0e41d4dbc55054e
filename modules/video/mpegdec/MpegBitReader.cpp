// The block reader, the bit reservoir and the system-layer parser.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "modules/video/mpegdec/MpegDecoder.h"
#include "modules/video/mpegdec/MpegStartCodes.h"
#include "platform/FileReading.h"
#include "platform/MessageBox.h"

namespace ostrel::mpegdec {

namespace {

// The first system-layer start code (B9 and above) lying wholly in
// buf[from, to), or -1. Video data never holds one, so a video packet
// reaching it has a wrong length.
int FindSystemStartCode(const uint8_t* buf, int from, int to) {
    for (int i = from; i + 4 <= to;) {
        const void* one = std::memchr(buf + i + 2, 1, static_cast<size_t>(to - i - 3));
        if (!one) return -1;
        const int at = static_cast<int>(static_cast<const uint8_t*>(one) - buf);
        if (buf[at - 1] == 0 && buf[at - 2] == 0 && buf[at + 1] >= (kSystemEndCode & 0xFF)) return at - 2;
        i = at - 1;
    }
    return -1;
}

ssize_t (*g_streamRead)(int, void*, size_t) = nullptr;

}  // namespace

void SetStreamReadForTesting(ssize_t (*read)(int fd, void* to, size_t size)) { g_streamRead = read; }

ssize_t ReadStreamFile(int fd, void* to, size_t size) {
    size_t got = 0;
    while (got < size) {
        uint8_t* at = static_cast<uint8_t*>(to) + got;
        const ssize_t n = g_streamRead ? g_streamRead(fd, at, size - got) : ::read(fd, at, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A descriptor that does not wait (a pipe made so): wait here.
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
        }
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

bool CMpegDecoder::OpenFile(const char* path) {
    CloseInput();
    base.infile = ostrel::platform::OpenForReading(path);
    return base.infile >= 0;
}

void CMpegDecoder::OpenDescriptor(int fd, const uint8_t* head, int size) {
    CloseInput();
    base.infile = fd;
    base.headSize = std::clamp(size, 0, static_cast<int>(sizeof base.head));
    if (base.headSize > 0) std::memcpy(base.head, head, static_cast<size_t>(base.headSize));
}

void CMpegDecoder::OpenMemory(const uint8_t* data, size_t size) {
    CloseInput();
    base.memory = data;
    base.memorySize = data ? size : 0;
    base.memoryPos = 0;
}

void CMpegDecoder::CloseInput() {
    if (base.infile >= 0) ::close(base.infile);
    base.infile = -1;
    base.headSize = 0;
    base.memory = nullptr;
    base.memorySize = base.memoryPos = 0;
    base.replay.clear();
    base.replayPos = 0;
}

// Up to `want` bytes of the stream: the bytes given back first, then the
// file or memory.
int CMpegDecoder::ReadSource(uint8_t* to, int want) {
    MpegLayer* ld = cur;
    int got = 0;
    int fromReplay = 0;
    if (ld->replayPos < ld->replay.size()) {
        got = static_cast<int>(std::min(ld->replay.size() - ld->replayPos, static_cast<size_t>(want)));
        std::memcpy(to, ld->replay.data() + ld->replayPos, static_cast<size_t>(got));
        ld->replayPos += static_cast<size_t>(got);
        fromReplay = got;
        if (ld->replayPos == ld->replay.size()) {
            ld->replay.clear();
            ld->replayPos = 0;
        }
    }
    if (ld->memory) {
        const size_t left = ld->memorySize - ld->memoryPos;
        const int n = static_cast<int>(std::min(left, static_cast<size_t>(want - got)));
        if (n > 0) std::memcpy(to + got, ld->memory + ld->memoryPos, static_cast<size_t>(n));
        ld->memoryPos += static_cast<size_t>(n);
        got += n;
    } else if (ld->infile >= 0) {
        if (ld->headSize > 0 && got < want) {
            const int n = std::min(ld->headSize, want - got);
            std::memcpy(to + got, ld->head, static_cast<size_t>(n));
            std::memmove(ld->head, ld->head + n, static_cast<size_t>(ld->headSize - n));
            ld->headSize -= n;
            got += n;
        }
        if (got < want) {
            // A failed read is no end of the stream: what follows was never read.
            const ssize_t n = ReadStreamFile(ld->infile, to + got, static_cast<size_t>(want - got));
            if (n < 0) {
                read_error = errno ? errno : EIO;
                throw MpegReadError{read_error};
            }
            got += static_cast<int>(n);
        }
    }
    sourceBytes_ += static_cast<uint64_t>(got - fromReplay);
    return got;
}

// Reads the next block. A short block (end of the stream) is padded with
// zero bytes to a multiple of 4 and then with sequence_end_codes, so that
// reading past the end yields endless 00 00 01 B7.
void CMpegDecoder::FillBlock() {
    MpegLayer* ld = cur;
    uint8_t tail[3];  // the last bytes of the block before
    std::memcpy(tail, ld->rdbuf + kReadBlockSize - 3, 3);
    const int got = ReadSource(ld->rdbuf, kReadBlockSize);
    ld->rdptr = 0;
    ld->rddata = got;
    if (got < kReadBlockSize) {
        ld->eof = true;
        int i = got;
        while (i & 3) ld->rdbuf[i++] = 0;
        for (; i < kReadBlockSize; i += 4) {
            ld->rdbuf[i] = 0;
            ld->rdbuf[i + 1] = 0;
            ld->rdbuf[i + 2] = 1;
            ld->rdbuf[i + 3] = 0xB7;
        }
    }
    if (system_stream && ld->rdmax > -kReadBlockSize) {
        ld->rdmax -= kReadBlockSize;
        ld->dataStart = std::max(ld->dataStart - kReadBlockSize, -kReadBlockSize);
        // The video packet goes on in this block: it ends at a system start
        // code, also one that began in the block before.
        if (ld->rdmax > 0 && !EndVideoPacketAtCarriedCode(tail)) CheckVideoPacket();
    }
}

void CMpegDecoder::mpgdec_initbuffer() {
    MpegLayer* ld = cur;
    ld->bitcount = 0;
    ld->rdptr = kReadBlockSize;
    ld->rdmax = kReadBlockSize;
    ld->rddata = 0;
    ld->eof = false;
    ld->dataStart = 0;
    ld->replay.clear();
    ld->replayPos = 0;
    carried_ = 0;
    systemSearching_ = false;
    sourceBytes_ = givenBack_ = 0;
    videoBytes_ = 0;
    startFound_ = startSaid_ = leadContent_ = false;
    startAt_ = 0;
    read_error = 0;
    ld->bitbuf = 0;
    skipbits(0);
}

// One byte of the video data: in a system stream the packets' data only.
// A new block may end the packet at its very start.
inline uint8_t CMpegDecoder::VideoByte() {
    MpegLayer* ld = cur;
    for (;;) {
        if (system_stream && ld->rdptr >= ld->rdmax)
            Mpgdec_NextPacket();
        else if (ld->rdptr >= kReadBlockSize)
            FillBlock();
        else
            return ld->rdbuf[ld->rdptr++];
    }
}

// skipbits refills the reservoir when 24 bits or fewer are left. Inside a block
// (and inside a system packet's data) eight bytes are loaded at once and
// as many whole bytes taken as fit; at the edges bytes come one at a time
// until more than 24 bits are held, so the system layer is parsed at the
// same points of the stream as with byte-wise reading.
void CMpegDecoder::Refill() {
    MpegLayer* ld = cur;
    if (ld->bitcount > 24) return;
    const int before = ld->bitcount;
    if (!RefillFromBlock(ld->rdbuf, ld->rdptr, WordLimit(), ld->bitbuf, ld->bitcount)) {
        do {
            // The byte first: a packet ending at a start code carried over from
            // the block before takes that code's bytes back out of the reservoir.
            const uint8_t byte = VideoByte();
            ld->bitbuf |= static_cast<uint64_t>(byte) << (56 - ld->bitcount);
            ld->bitcount += 8;
        } while (ld->bitcount <= 24);
    }
    // Whole bytes come in; bytes taken back out are netted.
    videoBytes_ += static_cast<uint64_t>((ld->bitcount - before) >> 3);
}

uint32_t CMpegDecoder::getbits32() {
    // The reservoir holds at least 25 bits: two halves.
    const uint32_t high = getbits(16);
    return (high << 16) | getbits(16);
}

void CMpegDecoder::nextstartcode() {
    MpegLayer* ld = cur;
    skipbits(ld->bitcount & 7);
    while (peekbits(24) != kStartCodePrefix) {
        // Zero bytes may stand before any start code; others before the
        // first sequence header are bytes not decoded.
        if (!initialised && peekbits(8) != 0) leadContent_ = true;
        skipbits(8);
    }
}

// The reader's position is just after a sequence end code. The video data
// that follows it, to the end of the stream, is not decoded: counted when a
// start code other than an end code comes in it (streams joined, an end
// code written into slice data); padding or a note appended to the file is
// no video. The bytes the reader makes up past the end of the stream are
// not counted.
void CMpegDecoder::NoteVideoAfterEnd() {
    MpegLayer* ld = cur;
    uint64_t bytes = 0;
    bool video = false;
    int zeros = 0;
    bool prefix = false;  // 00 00 01 read: an end code or video follows
    auto take = [&](uint8_t b) {
        ++bytes;
        if (prefix) {
            prefix = false;
            video |= b != (kSequenceEndCode & 0xFF);
            zeros = 0;
        } else if (b == 0) {
            ++zeros;
        } else {
            prefix = b == 1 && zeros >= 2;
            zeros = 0;
        }
    };
    // The reservoir holds the next bytes (whole ones: the end code was read
    // after a byte alignment); past the end of the stream they are made up.
    int held = ld->bitcount / 8;
    if (ld->eof) held -= std::clamp(ld->rdptr - ld->rddata, 0, held);
    for (int i = 0; i < held; ++i) take(static_cast<uint8_t>(ld->bitbuf >> (56 - 8 * i)));
    ld->bitbuf = 0;
    ld->bitcount = 0;
    for (;;) {
        if (ld->eof && ld->rdptr >= ld->rddata) break;
        if (system_stream && ld->rdptr >= ld->rdmax) {
            Mpgdec_NextPacket();
        } else if (ld->rdptr >= kReadBlockSize) {
            FillBlock();
            // A packet ending at a system start code begun in the block
            // before: those bytes were taken as video.
            bytes -= std::min<uint64_t>(bytes, static_cast<uint64_t>(carried_));
        } else {
            take(ld->rdbuf[ld->rdptr++]);
        }
    }
    if (video || prefix) damage.bytesAfterEnd += bytes;
    Refill();  // endless sequence end codes from here on
}

// --- System layer ----------------------------------------------------------

uint8_t CMpegDecoder::SystemByte() {
    MpegLayer* ld = cur;
    while (ld->rdptr >= kReadBlockSize) FillBlock();
    return ld->rdbuf[ld->rdptr++];
}

uint32_t CMpegDecoder::SystemBytes(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | SystemByte();
    return v;
}

// True when everything the stream holds has been read.
bool CMpegDecoder::SystemAtEnd() {
    MpegLayer* ld = cur;
    if (ld->rdptr >= kReadBlockSize && !ld->eof) FillBlock();
    return ld->eof && ld->rdptr >= ld->rddata;
}

// The end of the system stream: endless sequence_end_codes from here on.
void CMpegDecoder::EndSystemStream() {
    MpegLayer* ld = cur;
    for (int i = 0; i < kReadBlockSize; i += 4) {
        ld->rdbuf[i] = 0;
        ld->rdbuf[i + 1] = 0;
        ld->rdbuf[i + 2] = 1;
        ld->rdbuf[i + 3] = 0xB7;
    }
    ld->rdptr = 0;
    ld->rdmax = kReadBlockSize;
    ld->rddata = 0;
    ld->eof = true;
    ld->replay.clear();
    ld->replayPos = 0;
    carried_ = 0;
    if (systemSearching_) damage.systemEnded = true;
    systemSearching_ = false;
}

// A damaged system layer: counted; the decoder's first fault is shown,
// later ones go to standard error.
void CMpegDecoder::NoteSystemFault(const char* text) {
    ++damage.systemFaults;
    systemSearching_ = true;
    if (damage.systemFirst.empty()) {
        damage.systemFirst = text;
        while (!damage.systemFirst.empty() && damage.systemFirst.back() == '\n') damage.systemFirst.pop_back();
    }
    if (!systemFaultShown_) {
        systemFaultShown_ = 1;
        ostrel::platform::ShowMessage(text);
    } else {
        std::fputs(text, stderr);
        if (text[0] && text[std::strlen(text) - 1] != '\n') std::fputc('\n', stderr);
    }
}

// Ends the current video packet's data in this block at a system start
// code inside it (a fault: the length was damaged).
void CMpegDecoder::TrimVideoPacket() {
    MpegLayer* ld = cur;
    const int end = std::min(ld->rdmax, ld->rddata);
    const int at = FindSystemStartCode(ld->rdbuf, std::max(ld->rdptr, 0), end);
    if (at < 0) return;
    ld->rdmax = at;
    NoteSystemFault(kLengthIntoNextPacket);
}

// The video packet's data in this block: it ends at a system start code
// inside it, and a packet the stream ends inside (a cut file) is a fault.
void CMpegDecoder::CheckVideoPacket() {
    MpegLayer* ld = cur;
    TrimVideoPacket();
    if (ld->eof && ld->rdmax > ld->rddata) {
        ld->rdmax = ld->rddata;
        NoteSystemFault(kPacketPastEnd);
    }
}

// A system start code whose first bytes were the last ones of the block
// before (`tail`), inside the video packet's data: the packet ends there
// (its length was damaged). The bytes of the code that already went into
// the reservoir are taken out again, and the parser's next code begins
// with them. True when there is one.
bool CMpegDecoder::EndVideoPacketAtCarriedCode(const uint8_t tail[3]) {
    MpegLayer* ld = cur;
    for (int carried = 3; carried >= 1; --carried) {
        const int rest = 4 - carried;
        if (-carried < ld->dataStart || rest > std::min(ld->rdmax, ld->rddata)) continue;
        uint8_t code[4];
        std::memcpy(code, tail + 3 - carried, static_cast<size_t>(carried));
        std::memcpy(code + carried, ld->rdbuf, static_cast<size_t>(rest));
        if (code[0] != 0 || code[1] != 0 || code[2] != 1 || code[3] < (kSystemEndCode & 0xFF)) continue;
        ld->rdmax = 0;
        carried_ = carried;
        const int drop = std::clamp(ld->bitcount / 8, 0, carried);
        ld->bitcount -= 8 * drop;
        ld->bitbuf = ld->bitcount > 0 ? ld->bitbuf & ~(~uint64_t{0} >> ld->bitcount) : 0;
        NoteSystemFault(kLengthIntoNextPacket);
        return true;
    }
    return false;
}

// Gives back the last `n` bytes the system layer read: they are read again.
void CMpegDecoder::Unread(const uint8_t* bytes, size_t n) {
    if (n == 0) return;
    MpegLayer* ld = cur;
    givenBack_ += n;
    if (static_cast<size_t>(ld->rdptr) >= n && std::memcmp(ld->rdbuf + ld->rdptr - n, bytes, n) == 0) {
        ld->rdptr -= static_cast<int>(n);
        return;
    }
    // They came from earlier blocks: the next blocks begin with them, then
    // what this block and the bytes given back before still hold.
    std::vector<uint8_t> again(bytes, bytes + n);
    if (ld->rdptr < ld->rddata) again.insert(again.end(), ld->rdbuf + ld->rdptr, ld->rdbuf + ld->rddata);
    again.insert(again.end(), ld->replay.begin() + static_cast<long>(ld->replayPos), ld->replay.end());
    ld->replay = std::move(again);
    ld->replayPos = 0;
    ld->rdptr = ld->rdmax = kReadBlockSize;
    ld->eof = false;
}

// Reads what follows a skipped packet, appending it to `bytes`. True when
// a packet may end there: zero bytes and a system start code (00 00 01 B9
// or above), or the end of the stream.
bool CMpegDecoder::SystemCodeFollows(std::vector<uint8_t>& bytes) {
    int zeros = 0;
    for (;;) {
        if (SystemAtEnd()) return true;
        const uint8_t b = SystemByte();
        bytes.push_back(b);
        if (b == 0) {
            // Long zero padding: the parser's own reading goes through it.
            if (++zeros > kReadBlockSize) return true;
            continue;
        }
        if (b != 1 || zeros < 2 || SystemAtEnd()) return false;
        bytes.push_back(SystemByte());
        return bytes.back() >= (kSystemEndCode & 0xFF);
    }
}

// Skips a packet of `length` bytes that the decoder does not read. Its
// length is trusted when a system start code stands where it ends: its
// data (audio, private data) may hold anything. Otherwise the length was
// damaged, and a pack or video packet start code inside the packet, or
// across its end, ends it: returns that code, else 0 (the parser then
// reads the code at the end the packet declares).
uint32_t CMpegDecoder::SkipSystemPacket(int length) {
    // What was read ahead is read again after a damaged length: once the
    // bytes read again outnumber those of the stream (lengths damaged over
    // and over), a start code inside a packet ends it at once, so that the
    // work stays in proportion to the stream.
    if (givenBack_ > sourceBytes_) return SkipToCodeInside(length);
    std::vector<uint8_t>& bytes = skipped_;
    bytes.clear();
    bool cut = false;
    for (int i = 0; i < length; ++i) {
        if (SystemAtEnd()) {
            cut = true;
            break;
        }
        bytes.push_back(SystemByte());
    }
    const size_t end = bytes.size();
    if (!cut && SystemCodeFollows(bytes)) {
        Unread(bytes.data() + end, bytes.size() - end);
        return 0;
    }
    while (bytes.size() < end + 3 && !SystemAtEnd()) bytes.push_back(SystemByte());
    for (size_t i = 0; i < end && i + 4 <= bytes.size(); ++i) {
        const uint32_t code = static_cast<uint32_t>(bytes[i]) << 24 | static_cast<uint32_t>(bytes[i + 1]) << 16 |
                              static_cast<uint32_t>(bytes[i + 2]) << 8 | bytes[i + 3];
        if (code == kPackStartCode || code == kVideoStream0Code) {
            NoteSystemFault(kLengthIntoNextPacket);
            Unread(bytes.data() + i + 4, bytes.size() - i - 4);
            return code;
        }
    }
    Unread(bytes.data() + end, bytes.size() - end);
    if (cut) NoteSystemFault(kPacketPastEnd);
    return 0;
}

// Skips a packet of `length` bytes up to a pack or video packet start code
// inside it (a damaged length; returns that code), else whole (returns 0).
uint32_t CMpegDecoder::SkipToCodeInside(int length) {
    uint32_t window = 0xFFFFFFFF;
    for (int i = 0; i < length; ++i) {
        if (SystemAtEnd()) {
            NoteSystemFault(kPacketPastEnd);
            return 0;
        }
        window = (window << 8) | SystemByte();
        if (window == kPackStartCode || window == kVideoStream0Code) {
            NoteSystemFault(kLengthIntoNextPacket);
            return window;
        }
    }
    return 0;
}

// The next start code of the system layer, read whole: its first bytes
// may have been carried over from the end of a video packet.
uint32_t CMpegDecoder::SystemCode() {
    uint32_t code = carried_ == 3 ? 1 : 0;
    for (int i = carried_; i < 4; ++i) code = (code << 8) | SystemByte();
    carried_ = 0;
    return code;
}

// A damaged system layer: the fault is noted, then the parser looks for the
// next pack or video packet, starting with the bytes of `read` (the value
// that was no start code: a short length may have left a prefix in it).
// Returns the start code found (a pack or a video packet), or 0 at the end
// of the file; Mpgdec_NextPacket goes on from either. An end code met on
// the way is passed over: audio and private data hold its bytes, and when
// it is the stream's own, no pack or packet follows it and the search ends
// the stream all the same.
uint32_t CMpegDecoder::SystemFault(const char* text, uint32_t read) {
    NoteSystemFault(text);
    cur->rdmax = cur->rdptr;  // no packet's data is open while searching
    uint32_t window = read;
    for (;;) {
        if (SystemAtEnd()) return 0;
        window = (window << 8) | SystemByte();
        if (window == kPackStartCode || window == kVideoStream0Code) return window;
    }
}

// An end code where a start code belongs ends the stream only when no pack
// or packet follows it: padding (zero or FF bytes) up to the end of the
// stream, or nothing, returns 0. A system start code right after it is the
// next one to parse (streams joined one after the other). When other bytes
// follow, a pack or video packet further on shows that the end code was
// data a damaged length led to (audio samples hold these bytes): a fault,
// and decoding goes on there. When none follows, it was the stream's own
// end and what follows it (a note appended to the file) is no part of the
// stream: 0, without a fault.
uint32_t CMpegDecoder::AfterEndCode(uint32_t code) {
    uint32_t window = 0xFFFFFFFF;
    for (;;) {
        if (SystemAtEnd()) return 0;
        const uint8_t b = SystemByte();
        window = (window << 8) | b;
        if ((window >> 8) == kStartCodePrefix && b >= (kSystemEndCode & 0xFF)) return window;
        const bool padding = b == 0 || b == 0xFF || (b == 1 && (window & 0xFFFF00) == 0);
        if (padding && (window >> 8) != kStartCodePrefix) continue;
        cur->rdmax = cur->rdptr;  // no packet's data is open while searching
        for (;;) {
            if (window == kPackStartCode || window == kVideoStream0Code) {
                char text[96];
                std::snprintf(text, sizeof text, "Mpgdec_NextPacket: End code %08x inside packet data\n", code);
                NoteSystemFault(text);
                return window;
            }
            if (SystemAtEnd()) return 0;
            window = (window << 8) | SystemByte();
        }
    }
}

void CMpegDecoder::Mpgdec_NextPacket() {
    MpegLayer* ld = cur;
    uint32_t pending = 0;  // a code found by resynchronisation
    for (;;) {
        uint32_t code = pending;
        pending = 0;
        if (!code) {
            if (SystemAtEnd()) {
                EndSystemStream();
                return;
            }
            code = SystemCode();
            // Zero bytes between packs (a video CD pads its audio packs so)
            // lead up to the next start code.
            while ((code >> 8) != 1 && (code >> 24) == 0 && !SystemAtEnd()) code = (code << 8) | SystemByte();
            if ((code >> 8) != 1 && SystemAtEnd()) {  // padding up to the end of the file
                EndSystemStream();
                return;
            }
            if ((code >> 8) != kStartCodePrefix) {
                // A damaged prefix: whatever follows is no header to trust.
                char text[96];
                std::snprintf(text, sizeof text, "Mpgdec_NextPacket: Lost sync - %08x is not a start code\n", code);
                pending = SystemFault(text, code);
                continue;
            }
        }
        if (code == kSystemEndCode || code == kSequenceEndCode) {
            pending = AfterEndCode(code);
            if (!pending) {
                EndSystemStream();
                return;
            }
            continue;
        }
        if (code == kPackStartCode) {
            // Pack header: MPEG-1 ('0010' marker, 8 bytes) or MPEG-2 ('01',
            // 10 bytes with the stuffing length in the last one's low bits).
            const uint8_t first = SystemByte();
            if ((first & 0xC0) == 0x40) {
                SystemBytes(4);
                SystemBytes(4);
                const int stuffing = SystemByte() & 7;
                for (int i = 0; i < stuffing; ++i) SystemByte();
            } else if ((first & 0xF0) == 0x20) {
                SystemBytes(4);
                SystemBytes(3);
            } else {
                pending = SystemFault("Mpgdec_NextPacket: Error in pack header");
                continue;
            }
            systemSearching_ = false;
            continue;
        }
        if (code == kVideoStream0Code) {
            const int length = static_cast<int>(SystemBytes(2));
            ld->rdmax = ld->rdptr;  // no packet data is open while its header is read
            int header = 0;  // bytes of the packet header read after the length
            uint8_t b = SystemByte();
            ++header;
            if ((b & 0xC0) == 0x80) {
                // MPEG-2 PES header: two flag bytes, a length, that many bytes.
                SystemByte();
                const int skip = SystemByte();
                header += 2 + skip;
                for (int i = 0; i < skip; ++i) SystemByte();
            } else {
                while (b == 0xFF && header <= 16) {
                    b = SystemByte();
                    ++header;
                }
                if (b >= 0x40 && b < 0x80) {
                    SystemByte();
                    b = SystemByte();
                    header += 2;
                }
                if (b >= 0x30 && b < 0x40) {
                    SystemBytes(4);
                    SystemBytes(4);
                    SystemByte();
                    header += 9;
                } else if (b >= 0x20 && b < 0x30) {
                    SystemBytes(4);
                    header += 4;
                } else if (b != 0x0F) {
                    pending = SystemFault("Mpgdec_NextPacket: Fatal - Error in packet header");
                    continue;
                }
            }
            if (header > length) {
                pending = SystemFault("Mpgdec_NextPacket: Fatal - Error in packet header");
                continue;
            }
            ld->rdmax = ld->rdptr + length - header;
            ld->dataStart = ld->rdptr;
            systemSearching_ = false;
            if (ld->rdmax > ld->rdptr) CheckVideoPacket();
            return;
        }
        if (code >= kSystemHeaderCode) {
            pending = SkipSystemPacket(static_cast<int>(SystemBytes(2)));
            continue;
        }
        char text[96];
        std::snprintf(text, sizeof text, "Unexpected startcode %08x in system layer\n", code);
        pending = SystemFault(text);
        continue;
    }
}

}  // namespace ostrel::mpegdec
