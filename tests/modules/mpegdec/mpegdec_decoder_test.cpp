// Picture decoding, hand-off, options and messages on tiny streams written
// by the test's bit writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imaging/Dib.h"
#include "imaging/StreamOpeners.h"
#include "modules/video/mpegdec/MpegStreamDriver.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/mpegdec/mpegdec_test_support.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::mpegdec;
using namespace ostrel::test::mpegdec;
using ostrel::platform::MessageRecorder;

namespace {

struct Decoded {
    int frames = -1;
    FrameRecorder recorder;
};

void Decode(const std::vector<uint8_t>& stream, Decoded& out, MpegDecodeOptions options = {},
            CMpegDecoder* decoder = nullptr) {
    CMpegDecoder own;
    CMpegDecoder& d = decoder ? *decoder : own;
    out.recorder.SetDecoder(&d);
    out.frames = DecodeMpegMemory(stream.data(), stream.size(), out.recorder, options, &d);
}

int Luma(const HandedFrame& f, int at = 0) { return f.y.at(static_cast<size_t>(at)); }

}  // namespace

TEST(MpegDecoder, HandsFramesOnInDisplayOrder) {
    MessageRecorder messages;
    Decoded d;
    Decode(TinyMpeg1Stream({{'I', 2}, {'P'}, {'B'}, {'B'}, {'P'}}), d);
    EXPECT_EQ(d.frames, 5);
    EXPECT_EQ(d.recorder.Sequence(), "I1 B2 B3 P4 P (last)5");
    ASSERT_EQ(d.recorder.frames.size(), 5u);
    EXPECT_EQ(d.recorder.frames[4].code, 2);
    EXPECT_EQ(Luma(d.recorder.frames[0]), 130);  // DC differential 2 over mid-grey
    EXPECT_TRUE(messages.Empty());
}

TEST(MpegDecoder, OutputModesWriteDecodedPredictionOrDifference) {
    // I (grey 130), then P with zero motion and a coded residual of +3 per
    // sample (level 1 at quantiser 8: 3 x 8 = 24 -> 24 x 8 / 64).
    const auto stream = TinyMpeg1Stream({{'I', 2}, {'P', 0, 1}});
    struct Case {
        int mode;
        int expected;
    };
    for (const Case c : {Case{kOutputDecoded, 133}, Case{kOutputPrediction, 130}, Case{kOutputDifference, 131}}) {
        Decoded d;
        MpegDecodeOptions options;
        options.output_mode = c.mode;
        Decode(stream, d, options);
        ASSERT_EQ(d.recorder.frames.size(), 2u) << c.mode;
        EXPECT_EQ(Luma(d.recorder.frames[0]), 130) << "intra blocks in mode " << c.mode;
        EXPECT_EQ(Luma(d.recorder.frames[1]), c.expected) << "mode " << c.mode;
        // The chroma blocks carry no residual: mode 2 shows the zero residual
        // as 128, modes 0 and 1 the prediction (the I frame's chroma, zero motion).
        const HandedFrame& i = d.recorder.frames[0];
        const HandedFrame& p = d.recorder.frames[1];
        if (c.mode == kOutputDifference) {
            EXPECT_TRUE(std::all_of(p.u.begin(), p.u.end(), [](uint8_t v) { return v == 128; }));
            EXPECT_TRUE(std::all_of(p.v.begin(), p.v.end(), [](uint8_t v) { return v == 128; }));
        } else {
            EXPECT_EQ(p.u, i.u) << "mode " << c.mode;
            EXPECT_EQ(p.v, i.v) << "mode " << c.mode;
        }
    }
    // A P picture without residual shows grey 128 in mode 2.
    Decoded d;
    MpegDecodeOptions options;
    options.output_mode = kOutputDifference;
    Decode(TinyMpeg1Stream({{'I', 3}, {'P'}}), d, options);
    ASSERT_EQ(d.recorder.frames.size(), 2u);
    EXPECT_EQ(Luma(d.recorder.frames[1]), 128);
}

TEST(MpegDecoder, SkipBParsesBPicturesWithoutReconstructingThem) {
    // B pictures with an intra macroblock (DC -3); the last P sees the stream continue.
    TinyPicture b{'B', -3};
    b.intra = true;
    const auto stream = TinyMpeg1Stream({{'I', 2}, {'P'}, b, {'P'}});
    Decoded plain, skipped;
    Decode(stream, plain);
    MpegDecodeOptions options;
    options.skip_b = 1;
    Decode(stream, skipped, options);
    EXPECT_EQ(plain.recorder.Sequence(), "I1 B2 P3 P (last)4");
    EXPECT_EQ(skipped.recorder.Sequence(), plain.recorder.Sequence());
    EXPECT_EQ(Luma(plain.recorder.frames[1]), 125);
    EXPECT_EQ(Luma(skipped.recorder.frames[1]), 16);  // the empty store: black
    EXPECT_EQ(Luma(skipped.recorder.frames[3]), Luma(plain.recorder.frames[3]));
}

TEST(MpegDecoder, RecordsOneWholePixelVectorPerMacroblock) {
    TinyPicture p{'P'};
    p.mvx = 3;   // +3 half samples -> 1 pixel
    p.mvy = -3;  // -3 half samples -> -1 pixel (toward zero)
    TinyPicture b{'B'};
    b.mvx = -4;
    b.mvy = 2;
    const auto stream = TinyMpeg1Stream({{'I', 1}, p, b, {'P'}});
    std::vector<MotionVector> tables(4 * kMotionTableEntries, MotionVector{99, 99});
    CMpegDecoder decoder;
    decoder.mv_i = &tables[0];
    decoder.mv_p0 = &tables[kMotionTableEntries];
    decoder.mv_p1 = &tables[2 * kMotionTableEntries];
    decoder.mv_b = &tables[3 * kMotionTableEntries];
    Decoded d;
    MpegDecodeOptions options;
    options.record_vectors = 1;
    Decode(stream, d, options, &decoder);
    EXPECT_EQ(tables[0].x, 0);
    EXPECT_EQ(tables[0].y, 0);
    // The first P filled mv_p0 (mv_p_select 1), the second mv_p1 with zero motion.
    EXPECT_EQ(tables[kMotionTableEntries].x, 1);
    EXPECT_EQ(tables[kMotionTableEntries].y, -1);
    EXPECT_EQ(tables[2 * kMotionTableEntries].x, 0);
    EXPECT_EQ(tables[3 * kMotionTableEntries].x, -2);
    EXPECT_EQ(tables[3 * kMotionTableEntries].y, 1);
    EXPECT_EQ(tables[1].x, 99) << "only the picture's macroblocks are written";

    // Tables smaller than the picture: recording stops at their end.
    std::vector<MotionVector> none(1, MotionVector{99, 99});
    CMpegDecoder small;
    small.mv_i = small.mv_p0 = small.mv_p1 = small.mv_b = none.data();
    small.mv_capacity = 0;
    Decoded e;
    Decode(stream, e, options, &small);
    EXPECT_EQ(none[0].x, 99);
}

TEST(MpegDecoder, FieldPicturesHandOnOneFramePerPair) {
    MessageRecorder messages;
    Decoded d;
    Decode(TinyMpeg2Stream({{'I', 1, 2}, {'I', 2, -2}, {'P', 1, 1}, {'P', 2, 1}}), d);
    EXPECT_EQ(d.frames, 2);
    EXPECT_EQ(d.recorder.Sequence(), "I1 P (last)2");
    ASSERT_EQ(d.recorder.frames.size(), 2u);
    // Top field lines from the first field, bottom lines from the second.
    EXPECT_EQ(d.recorder.frames[0].y.at(0), 130);
    EXPECT_EQ(d.recorder.frames[0].y.at(16), 126);
    EXPECT_TRUE(messages.Empty());
}

// 4:2:2 and 4:4:4 read two and six more chroma blocks per macroblock: a
// count off by one block loses the stream after the first macroblock.
TEST(MpegDecoder, ChromaFormatsOfFramesAndFields) {
    for (const int chroma : {2, 3}) {
        SCOPED_TRACE(chroma);
        for (const auto& pictures : {std::vector<TinyMpeg2Picture>{{'I', 3, 2}, {'I', 3, -2}},
                                     std::vector<TinyMpeg2Picture>{{'I', 1, 2}, {'I', 2, -2}}}) {
            MessageRecorder messages;
            CMpegDecoder decoder;
            Decoded d;
            Decode(TinyMpeg2Stream(pictures, {.chromaFormat = chroma}), d, {}, &decoder);
            EXPECT_EQ(decoder.chroma_width, chroma == 3 ? 16 : 8);
            EXPECT_EQ(decoder.chroma_height, 32);
            ASSERT_FALSE(d.recorder.frames.empty());
            const HandedFrame& f = d.recorder.frames[0];
            EXPECT_EQ(f.y.at(0), 130);
            EXPECT_EQ(f.y.back(), pictures[0].structure == 3 ? 130 : 126);
            EXPECT_EQ(f.u.at(0), 128);
            EXPECT_EQ(f.v.back(), 128);
            EXPECT_TRUE(messages.Empty()) << messages.Last();
        }
    }
}

// A frame coded as two fields has the type of its first field; a stream
// that ends after a first field still hands on every complete frame, and
// the count is that of the frames handed on.
TEST(MpegDecoder, FieldCodedFramesTypesAndTheLastCompleteFrame) {
    struct Case {
        const char* name;
        std::vector<TinyMpeg2Picture> pictures;
        const char* sequence;
        int lastLuma;  // of the last frame handed on
        bool incomplete;
    };
    const Case cases[] = {
        {"I and P frames", {{'I', 1, 1}, {'P', 2, 1}, {'P', 1, 2}, {'P', 2, 2}, {'I', 1, 3}, {'P', 2, 3},
                            {'P', 1, 2}, {'P', 2, 2}},
         "I1 P2 I3 P (last)4", 130, false},
        {"bottom first with B frames", {{'I', 2, 1}, {'P', 1, 1}, {'P', 2, 2}, {'P', 1, 2}, {'B', 2, 0}, {'B', 1, 0},
                                        {'I', 2, 3}, {'P', 1, 3}, {'B', 2, 0}, {'B', 1, 0}},
         "I1 B2 P3 B4 I (last)5", 131, false},
        {"cut after a reference field", {{'I', 1, 1}, {'P', 2, 1}, {'P', 1, 2}, {'P', 2, 2}, {'I', 1, 3}},
         "I1 P (last)2", 130, true},
        {"cut after a B field", {{'I', 1, 1}, {'P', 2, 1}, {'P', 1, 2}, {'P', 2, 2}, {'B', 1, 0}},
         "I1 P (last)2", 130, true},
        {"a frame, then a lone field", {{'I', 3, 1}, {'P', 1, 0}}, "I (last)1", 129, true},
        {"a lone field", {{'I', 1, 1}}, "", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder messages;
        Decoded d;
        Decode(TinyMpeg2Stream(c.pictures), d);
        EXPECT_EQ(d.recorder.Sequence(), c.sequence);
        EXPECT_EQ(d.frames, static_cast<int>(d.recorder.frames.size()));
        if (!d.recorder.frames.empty()) {
            EXPECT_EQ(Luma(d.recorder.frames.back()), c.lastLuma);
        }
        EXPECT_EQ(messages.Texts(), c.incomplete ? std::vector<std::string>{"MpegDecoder - Last frame incomplete, "
                                                                            "not displayed\n"}
                                                 : std::vector<std::string>{});
    }
}

TEST(MpegDecoder, FieldPictureMessages) {
    {
        MessageRecorder messages;
        Decoded d;
        Decode(TinyMpeg2Stream({{'I', 1, 0}, {'P', 3, 0}, {'P', 3, 0}}), d);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"mpgdec_getpicture - odd number of field pictures\n"});
        EXPECT_EQ(d.frames, 2);
    }
}

TEST(MpegDecoder, ScalableStreamsAreRefusedWithMessagesAndDecodeTheBase) {
    struct Case {
        TinyMpeg2Options options;
        std::vector<std::string> messages;
    };
    TinyMpeg2Options dp, spatial, temporal, pictureTemporal, pictureSpatial;
    dp.scalableMode = 0;
    spatial.scalableMode = 1;
    temporal.scalableMode = 3;
    pictureTemporal.pictureTemporalExtension = true;
    pictureSpatial.pictureSpatialExtension = true;
    const Case cases[] = {
        {dp, {"Scalability SC_DP no longer supported"}},
        {spatial, {"Scalability SC_SPAT no longer supported"}},
        {temporal, {"MpegDecoder - Temporal scalability not implemented\n"}},
        {pictureTemporal,
         {"MpegDecoder - Temporal scalability not supported\n", "MpegDecoder - Temporal scalability not supported\n"}},
        {pictureSpatial, {"MpgDecGetPic - Picture Scalability no longer supported"}},
    };
    for (const Case& c : cases) {
        MessageRecorder messages;
        Decoded d;
        Decode(TinyMpeg2Stream({{'I', 3, 1}, {'P', 3, 1}}, c.options), d);
        EXPECT_EQ(messages.Texts(), c.messages);
        EXPECT_EQ(d.frames, 2);
        ASSERT_EQ(d.recorder.frames.size(), 2u);
        EXPECT_EQ(Luma(d.recorder.frames[0]), 129);
    }
}

TEST(MpegDecoder, SystemStreamsOfBothStandardsDecodeLikeTheirVideo) {
    const auto video = TinyMpeg1Stream({{'I', 2}, {'P', 0, 1}, {'B'}, {'P'}});
    Decoded elementary;
    Decode(video, elementary);
    for (bool mpeg2 : {false, true}) {
        for (int packet : {7, 40, 1000}) {
            MessageRecorder messages;
            Decoded wrapped;
            Decode(WrapSystem(video, mpeg2, packet), wrapped);
            EXPECT_EQ(wrapped.recorder.Sequence(), elementary.recorder.Sequence()) << mpeg2 << " " << packet;
            for (size_t i = 0; i < wrapped.recorder.frames.size(); ++i)
                EXPECT_EQ(wrapped.recorder.frames[i].y, elementary.recorder.frames[i].y);
            EXPECT_TRUE(messages.Empty());
        }
    }
}

TEST(MpegDecoder, DamagedSystemLayerGivesOneMessageAndResynchronises) {
    const auto video = TinyMpeg1Stream({{'I', 2}, {'P'}, {'P'}});
    Decoded elementary;
    Decode(video, elementary);
    auto system = WrapSystem(video, false, 1000);
    // A second pack with a broken packet, an unknown code and a stray
    // MPEG-1 flag byte, inserted before the closing code.
    const std::vector<uint8_t> junk = {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0x1B, 0x83,  // pack
                                       0, 0, 1, 0xE0, 0, 3, 0x85, 1, 2,                     // flag byte 85
                                       0, 0, 1, 0x42, 9, 9};                                  // unknown code
    system.insert(system.end() - 4, junk.begin(), junk.end());
    MessageRecorder messages;
    Decoded d;
    Decode(system, d);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Mpgdec_NextPacket: Fatal - Error in packet header"});
    EXPECT_EQ(d.recorder.Sequence(), elementary.recorder.Sequence());
    // A stream that ends without 00 00 01 B9 ends like one that has it.
    auto cut = WrapSystem(video, false, 1000);
    cut.erase(cut.end() - 4, cut.end());
    MessageRecorder quiet;
    Decoded e;
    Decode(cut, e);
    EXPECT_EQ(e.recorder.Sequence(), elementary.recorder.Sequence());
    EXPECT_TRUE(quiet.Empty());
}

namespace {

// Offset of the `n`th (from 0) occurrence of the start code `code` in `bytes`.
size_t NthStartCode(const std::vector<uint8_t>& bytes, uint8_t code, int n) {
    for (size_t i = 0; i + 3 < bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == code && n-- == 0) return i;
    ADD_FAILURE() << "no start code " << int{code};
    return 0;
}

}  // namespace

TEST(MpegDecoder, DamagedPrefixesAndLengthsOfTheSystemLayerAreResynchronised) {
    // Every pack holds a pack header, a 3-byte audio packet and a video
    // packet. Damage that touches no video byte must leave the frames as
    // they were, with one fault counted and one message.
    const auto video = TinyMpeg1Stream({{'I', 2}, {'P', 0, 1}, {'B'}, {'P'}, {'I', -1}});
    Decoded elementary;
    Decode(video, elementary);
    constexpr const char* kLostSync = "Mpgdec_NextPacket: Lost sync - ";
    constexpr const char* kPastPack = "Mpgdec_NextPacket: Packet length runs into the next packet";
    struct Case {
        const char* what;
        uint8_t code;  // the start code whose bytes are changed (its second occurrence)
        int at;        // offset from the start code
        uint8_t value;
        const char* message;
    } cases[] = {
        {"pack prefix byte 1", 0xBA, 0, 0x40, kLostSync},
        {"pack prefix byte 2", 0xBA, 1, 0x10, kLostSync},
        {"pack prefix byte 3", 0xBA, 2, 0x00, kLostSync},
        {"audio prefix", 0xC0, 2, 0x11, kLostSync},
        {"audio length past the video packet", 0xC0, 4, 0xFF, kPastPack},
        {"audio length short", 0xC0, 5, 0x01, kLostSync},
        {"video length past the pack", 0xE0, 4, 0x01, kPastPack},
    };
    for (bool mpeg2 : {false, true}) {
        const auto clean = WrapSystem(video, mpeg2, 20);
        for (const Case& c : cases) {
            auto system = clean;
            system[NthStartCode(system, c.code, 1) + static_cast<size_t>(c.at)] = c.value;
            MessageRecorder messages;
            CMpegDecoder decoder;
            Decoded d;
            Decode(system, d, {}, &decoder);
            const std::string label = std::string(c.what) + (mpeg2 ? " (MPEG-2)" : " (MPEG-1)");
            EXPECT_EQ(d.recorder.Sequence(), elementary.recorder.Sequence()) << label;
            for (size_t i = 0; i < std::min(d.recorder.frames.size(), elementary.recorder.frames.size()); ++i)
                EXPECT_EQ(d.recorder.frames[i].y, elementary.recorder.frames[i].y) << label << " frame " << i;
            EXPECT_EQ(decoder.damage.systemFaults, 1) << label;
            EXPECT_EQ(decoder.damage.systemFirst.rfind(c.message, 0), 0u)
                << label << ": " << decoder.damage.systemFirst;
            EXPECT_FALSE(decoder.damage.systemEnded) << label << ": resynchronised";
            ASSERT_EQ(messages.Count(), 1u) << label;
            EXPECT_EQ(messages.Last().rfind(c.message, 0), 0u) << label;
        }
    }
    // The packet holding the only sequence header before the second one is
    // lost: the pictures without a sequence are passed over and the decode
    // starts at the next sequence header.
    auto first = TinyMpeg1Stream({{'I', 2}, {'P'}}, false, false);
    const auto second = TinyMpeg1Stream({{'I', -2}, {'P', 0, 1}});
    first.insert(first.end(), second.begin(), second.end());
    auto system = WrapSystem(first, true, 20);
    system[NthStartCode(system, 0xE0, 0) + 1] = 0x20;
    Decoded alone;
    Decode(second, alone);
    MessageRecorder messages;
    Decoded d;
    Decode(system, d);
    EXPECT_EQ(d.recorder.Sequence(), alone.recorder.Sequence());
    ASSERT_EQ(d.recorder.frames.size(), alone.recorder.frames.size());
    for (size_t i = 0; i < d.recorder.frames.size(); ++i) EXPECT_EQ(d.recorder.frames[i].y, alone.recorder.frames[i].y);
    EXPECT_EQ(messages.Count(), 1u);
}

namespace {

// A system packet: start code 00 00 01 `id`, its length, `data`.
std::vector<uint8_t> SystemPacket(uint8_t id, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> packet(6 + data.size());
    packet[2] = 1;
    packet[3] = id;
    packet[4] = static_cast<uint8_t>(data.size() >> 8);
    packet[5] = static_cast<uint8_t>(data.size());
    std::copy(data.begin(), data.end(), packet.begin() + 6);
    return packet;
}

// Frames equal to the elementary stream's, and the system-layer faults.
void ExpectFramesOf(const Decoded& elementary, const Decoded& d, const std::string& label) {
    EXPECT_EQ(d.recorder.Sequence(), elementary.recorder.Sequence()) << label;
    for (size_t i = 0; i < std::min(d.recorder.frames.size(), elementary.recorder.frames.size()); ++i)
        EXPECT_EQ(d.recorder.frames[i].y, elementary.recorder.frames[i].y) << label << " frame " << i;
}

}  // namespace

TEST(MpegDecoder, StartCodeLookAlikesInSkippedPacketsAreTheirData) {
    // A packet the decoder skips ends where its length says when a system
    // start code stands there: whatever its data holds is data, also the
    // header of a video packet or of a pack.
    const auto video = TinyMpeg1Stream({{'I', 2}, {'P', 0, 1}, {'B'}, {'P'}, {'I', -1}});
    Decoded elementary;
    Decode(video, elementary);
    const uint8_t videoHeader[] = {0, 0, 1, 0xE0, 0, 8, 0x0F, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
    const uint8_t packHeader[] = {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0x1B, 0x83};
    struct Case {
        const char* what;
        uint8_t id;
        std::vector<uint8_t> data;
    } cases[] = {
        {"video packet header in audio data", 0xC0, {0x0F, 0xFF, 0xFB}},
        {"pack header in private data", 0xBD, {0x0F, 0x80}},
        {"video packet header ending the padding", 0xBE, {0xFF, 0xFF}},
    };
    cases[0].data.insert(cases[0].data.end(), videoHeader, videoHeader + sizeof videoHeader);
    cases[0].data.insert(cases[0].data.end(), 40, 0x55);
    cases[1].data.insert(cases[1].data.end(), packHeader, packHeader + sizeof packHeader);
    cases[1].data.insert(cases[1].data.end(), videoHeader, videoHeader + 7);
    cases[2].data.insert(cases[2].data.end(), videoHeader, videoHeader + 4);
    for (bool mpeg2 : {false, true}) {
        for (const Case& c : cases) {
            auto system = WrapSystem(video, mpeg2, 20);
            const auto packet = SystemPacket(c.id, c.data);
            system.insert(system.begin() + static_cast<long>(NthStartCode(system, 0xC0, 1)), packet.begin(),
                          packet.end());
            MessageRecorder messages;
            CMpegDecoder decoder;
            Decoded d;
            Decode(system, d, {}, &decoder);
            const std::string label = std::string(c.what) + (mpeg2 ? " (MPEG-2)" : " (MPEG-1)");
            ExpectFramesOf(elementary, d, label);
            EXPECT_EQ(decoder.damage.systemFaults, 0) << label << ": " << decoder.damage.systemFirst;
            EXPECT_TRUE(messages.Empty()) << label << ": " << messages.Last();
        }
    }
}

TEST(MpegDecoder, EndCodesInSkippedPacketsEndTheStreamOnlyWhenNothingFollows) {
    // An audio packet holding 00 00 01 B9 (16-bit samples 0 and 441) whose
    // length is short: however the parser meets the code, a pack follows,
    // so the stream goes on with every frame.
    const auto video = TinyMpeg1Stream({{'I', 2}, {'P', 0, 1}, {'B'}, {'P'}, {'I', -1}});
    Decoded elementary;
    Decode(video, elementary);
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        size_t length;  // the length field
        int faults;
    } cases[] = {
        // The length ends right at the code, another packet right after it.
        {"ending in an end code", {0x0F, 0x11, 0x22, 0, 0, 1, 0xB9}, 3, 0},
        // The length ends at the code, samples follow it.
        {"end code then samples", {0x0F, 0x11, 0, 0, 1, 0xB9, 0x55, 0x66, 0x77, 0x88}, 2, 1},
        // The length ends in the samples; the search passes the code.
        {"end code after a short length", {0x0F, 0x11, 0x22, 0x33, 0, 0, 1, 0xB7, 0x55, 0x66}, 2, 1},
    };
    for (bool mpeg2 : {false, true}) {
        for (const Case& c : cases) {
            auto system = WrapSystem(video, mpeg2, 20);
            auto packet = SystemPacket(0xC0, c.data);
            packet[4] = static_cast<uint8_t>(c.length >> 8);
            packet[5] = static_cast<uint8_t>(c.length);
            system.insert(system.begin() + static_cast<long>(NthStartCode(system, 0xC0, 1)), packet.begin(),
                          packet.end());
            MessageRecorder messages;
            CMpegDecoder decoder;
            Decoded d;
            Decode(system, d, {}, &decoder);
            const std::string label = std::string(c.what) + (mpeg2 ? " (MPEG-2)" : " (MPEG-1)");
            ExpectFramesOf(elementary, d, label);
            EXPECT_EQ(decoder.damage.systemFaults, c.faults) << label << ": " << decoder.damage.systemFirst;
            EXPECT_FALSE(decoder.damage.systemEnded) << label;
        }
        // The stream's own end code, then padding: the end, no fault.
        auto padded = WrapSystem(video, mpeg2, 20);
        padded.insert(padded.end(), 3000, 0);
        padded.insert(padded.end(), 20, 0xFF);
        MessageRecorder messages;
        CMpegDecoder decoder;
        Decoded d;
        Decode(padded, d, {}, &decoder);
        ExpectFramesOf(elementary, d, "padded");
        EXPECT_EQ(decoder.damage.systemFaults, 0);
        EXPECT_TRUE(messages.Empty()) << messages.Last();
    }
}

TEST(MpegDecoder, SystemStartCodeAcrossTwoReadsEndsAVideoPacket) {
    // A video packet whose length runs into the next pack ends at the pack's
    // start code also when the code's first bytes close one 2048-byte read
    // and its last ones open the next: one fault, the frames unchanged.
    const auto video = TinyMpeg1Stream({{'I', 2}, {'P', 0, 1}, {'B'}, {'P'}, {'I', -1}});
    Decoded elementary;
    Decode(video, elementary);
    for (bool mpeg2 : {false, true}) {
        for (int before : {0, 1, 2, 3, 5}) {  // bytes of the code in the first read
            auto system = WrapSystem(video, mpeg2, 20);
            // Padding before the first pack's packets puts the second pack's
            // start code at 2048 - before.
            const size_t second = NthStartCode(system, 0xBA, 1);
            const size_t padding = kReadBlockSize - static_cast<size_t>(before) - second - 6;
            const auto packet = SystemPacket(0xBE, std::vector<uint8_t>(padding, 0xFF));
            system.insert(system.begin() + static_cast<long>(NthStartCode(system, 0xC0, 0)), packet.begin(),
                          packet.end());
            ASSERT_EQ(NthStartCode(system, 0xBA, 1), static_cast<size_t>(kReadBlockSize - before));
            system[NthStartCode(system, 0xE0, 0) + 4] += 1;  // 256 bytes longer
            MessageRecorder messages;
            CMpegDecoder decoder;
            Decoded d;
            Decode(system, d, {}, &decoder);
            const std::string label = std::to_string(before) + (mpeg2 ? " bytes (MPEG-2)" : " bytes (MPEG-1)");
            ExpectFramesOf(elementary, d, label);
            EXPECT_EQ(decoder.damage.systemFaults, 1) << label;
            EXPECT_EQ(decoder.damage.systemFirst, "Mpgdec_NextPacket: Packet length runs into the next packet")
                << label;
            EXPECT_EQ(messages.Count(), 1u) << label;
        }
    }
}

TEST(MpegDecoder, StreamEndingInsideAPacketIsASystemFault) {
    // A cut file: the packet the stream ends in, read or skipped, declares
    // more bytes than the stream holds (packets of 20 video bytes).
    const auto video = TinyMpeg1Stream({{'I', 2}, {'P', 0, 1}, {'B'}, {'P'}, {'I', -1}});
    for (bool mpeg2 : {false, true}) {
        const auto system = WrapSystem(video, mpeg2, 20);
        struct Case {
            const char* what;
            size_t cut;
        } cases[] = {
            {"inside a video packet's data", NthStartCode(system, 0xE0, 2) + 6 + 16},
            {"inside an audio packet", NthStartCode(system, 0xE0, 2) - 2},
        };
        for (const Case& c : cases) {
            const std::vector<uint8_t> cut(system.begin(), system.begin() + static_cast<long>(c.cut));
            MessageRecorder messages;
            CMpegDecoder decoder;
            Decoded d;
            Decode(cut, d, {}, &decoder);
            const std::string label = std::string(c.what) + (mpeg2 ? " (MPEG-2)" : " (MPEG-1)");
            EXPECT_GT(d.frames, 0) << label;
            EXPECT_EQ(decoder.damage.systemFaults, 1) << label;
            EXPECT_EQ(decoder.damage.systemFirst, "Mpgdec_NextPacket: Packet length runs past the end of the stream")
                << label;
            EXPECT_TRUE(decoder.damage.systemEnded) << label << ": nothing followed the fault";
            // The first system-layer fault is shown (the pictures cut short may
            // bring messages of their own).
            const auto texts = messages.Texts();
            EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                    [](const std::string& t) { return t.rfind("Mpgdec_NextPacket", 0) == 0; }),
                      1)
                << label;
        }
    }
}

TEST(MpegDecoder, InvalidFirstHeaderIsNotAValidFile) {
    // No sequence header before the picture, a zero size, nothing at all.
    auto noSequence = TinyMpeg1Stream({{'I', 1}});
    noSequence.erase(noSequence.begin(), noSequence.begin() + 12);
    auto zeroSize = TinyMpeg1Stream({{'I', 1}});
    zeroSize[4] = zeroSize[5] = 0;
    zeroSize[6] &= 0x0F;
    for (const auto& stream : {noSequence, zeroSize, std::vector<uint8_t>{}}) {
        MessageRecorder messages;
        Decoded d;
        Decode(stream, d);
        EXPECT_EQ(d.frames, -1);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"MpegDecoder - This is not a valid Mpeg file"});
    }
}

TEST(MpegDecoder, MidStreamSequenceChangesAreIgnored) {
    auto first = TinyMpeg1Stream({{'I', 2}, {'P'}}, false, false);
    auto second = TinyMpeg1Stream({{'I', -2}});
    second[4] = 0x02;  // 32 pixels wide
    second[5] = 0x00;
    first.insert(first.end(), second.begin(), second.end());
    Decoded d;
    CMpegDecoder decoder;
    Decode(first, d, {}, &decoder);
    EXPECT_EQ(d.frames, 3);
    EXPECT_EQ(decoder.coded_width, 16);
    ASSERT_EQ(d.recorder.frames.size(), 3u);
    EXPECT_EQ(d.recorder.frames[2].y.size(), 256u);
    EXPECT_EQ(Luma(d.recorder.frames[2]), 126);
}

TEST(MpegDecoder, DamagedStreamsEndNormally) {
    // Every prefix and every single-byte change of small streams of both
    // standards and a system stream: the run returns and hands on only
    // whole frames of the stream's size (16 x 16 and 16 x 32, 4:2:0; the
    // sizes a damaged first sequence header declares stay for the run).
    const std::vector<std::vector<uint8_t>> streams = {
        TinyMpeg1Stream({{'I', 2}, {'P', 0, 1}, {'B'}, {'P'}}),
        TinyMpeg2Stream({{'I', 1, 2}, {'I', 2, -2}, {'P', 3, 1}, {'B', 3, 0}}),
        WrapSystem(TinyMpeg1Stream({{'I', 2}, {'P'}}), true, 30),
    };
    const size_t lumaOf[] = {16 * 16, 16 * 32, 16 * 16};
    MessageRecorder messages;
    for (size_t s = 0; s < streams.size(); ++s) {
        const auto& stream = streams[s];
        // The three bytes after the first sequence header code hold the size.
        const uint8_t code[] = {0, 0, 1, 0xB3};
        const size_t sizeBytesEnd = std::search(stream.begin(), stream.end(), code, code + 4) - stream.begin() + 7;
        for (size_t n = 0; n < stream.size(); ++n) {
            std::vector<uint8_t> prefix(stream.begin(), stream.begin() + static_cast<long>(n));
            Decoded d;
            Decode(prefix, d);
            EXPECT_LE(d.frames, 8);
        }
        for (size_t i = 0; i < stream.size(); ++i) {
            for (uint8_t x : {0x01, 0x80, 0xFF}) {
                std::vector<uint8_t> damaged = stream;
                damaged[i] ^= x;
                Decoded d;
                CMpegDecoder decoder;
                Decode(damaged, d, {}, &decoder);
                const size_t luma = i >= sizeBytesEnd ? lumaOf[s]
                                                         : static_cast<size_t>(decoder.coded_width) * decoder.coded_height;
                for (const HandedFrame& f : d.recorder.frames) {
                    ASSERT_EQ(f.y.size(), luma) << "stream " << s << " byte " << i;
                    ASSERT_EQ(f.u.size(), luma / 4) << "stream " << s << " byte " << i;
                    ASSERT_EQ(f.v.size(), luma / 4) << "stream " << s << " byte " << i;
                }
            }
        }
    }
}

TEST(MpegDecoder, DPictureDcIsBoundedAsTheIntraDcIs) {
    // A D picture 4080 pixels wide, one slice: every luminance block adds
    // 255 to the DC predictor, which would reach 260100 (x 8 past 16 bits).
    // Bounded, every luminance sample is white.
    constexpr int kWidth = 4080;
    BitWriter w;
    w.StartCode(0x000001B3);
    w.Put(kWidth, 12);
    w.Put(16, 12);
    w.Put(1, 4);
    w.Put(3, 4);
    w.Put(2875, 18);
    w.Put(1, 1);
    w.Put(20, 10);
    w.Put(0, 3);  // unconstrained, default matrices
    w.StartCode(0x00000100);
    w.Put(0, 10);
    w.Put(4, 3);  // D picture
    w.Put(0xFFFF, 16);
    w.Put(0, 1);
    w.StartCode(0x00000101);
    w.Put(8, 5);
    w.Put(0, 1);
    for (int mb = 0; mb < kWidth / 16; ++mb) {
        w.Code("1");  // macroblock_address_increment 1
        w.Code("1");  // macroblock_type: D
        for (int b = 0; b < 4; ++b) w.Code("1111110 11111111");  // size 8, +255
        w.Code("00 00");  // chroma DC size 0
        w.Code("1");      // end_of_macroblock
    }
    w.StartCode(0x000001B7);
    Decoded d;
    MessageRecorder messages;
    Decode(w.bytes, d);
    ASSERT_EQ(d.recorder.frames.size(), 1u) << messages.Last();
    const HandedFrame& f = d.recorder.frames[0];
    ASSERT_EQ(f.y.size(), size_t{kWidth} * 16);
    EXPECT_TRUE(std::all_of(f.y.begin(), f.y.end(), [](uint8_t v) { return v == 255; }));
}

TEST(MpegBitReader, PeekingNoBitsGivesZero) {
    const auto stream = TinyMpeg1Stream({{'I', 2}});
    CMpegDecoder d;
    d.OpenMemory(stream.data(), stream.size());
    d.mpgdec_initbuffer();
    EXPECT_EQ(d.peekbits(0), 0u);
    EXPECT_EQ(d.getbits(0), 0u);
    EXPECT_EQ(d.peekbits(32), 0x000001B3u);
    d.CloseInput();
}

TEST(MpegFirstPicture, LoaderDeliversTheFirstFrameInDisplayOrder) {
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        int luma;
        int bitrate;
    };
    TinyPicture b{'B', -3};
    b.intra = true;
    const Case cases[] = {
        {"one picture", TinyMpeg1Stream({{'I', 2}}), 130, 1150},
        {"I P", TinyMpeg1Stream({{'I', 1}, {'P', 0, 1}}), 129, 1150},
        {"second coded picture B", TinyMpeg1Stream({{'I', 1}, b, {'P'}}), 125, 1150},
        {"variable bit rate", TinyMpeg1Stream({{'I', 2}, {'P'}}, true), 130, -1},
        {"field pictures", TinyMpeg2Stream({{'I', 1, 2}, {'P', 2, 2}, {'P', 1, 0}, {'P', 2, 0}}), 130, 1150},
        {"system stream", WrapSystem(TinyMpeg1Stream({{'I', -1}, {'P'}}), false, 20), 127, 1150},
    };
    for (const Case& c : cases) {
        MessageRecorder messages;
        CDib image;
        const int size = LoadMpegFirstPictureFromMemory(image, c.stream.data(), c.stream.size());
        ASSERT_GT(size, 0) << c.name;
        EXPECT_EQ(image.GetMpegBitrate(), c.bitrate) << c.name;
        EXPECT_EQ(image.GetWidth(), 16) << c.name;
        EXPECT_EQ(image.GetPixelColor(0, 0).green, c.luma) << c.name;
        EXPECT_TRUE(messages.Empty()) << c.name << ": " << messages.Last();
    }
}

TEST(MpegFirstPicture, DocumentsOpenThroughTheRegisteredLoader) {
    ostrel::test::TempDir dir;
    SetMpegFirstPictureLoader(LoadMpegFirstPictureInto);
    const std::string good = dir.File("a.mpg"), notMpeg = dir.File("b.mpg"), empty = dir.File("c.mpg");
    ostrel::test::WriteBytes(good, TinyMpeg1Stream({{'I', 2}, {'P'}}));
    ostrel::test::WriteBytes(notMpeg, {0, 0, 1, 0xB5, 1, 2, 3});
    ostrel::test::WriteBytes(empty, {0, 0, 1, 0xB3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    {
        MessageRecorder messages;
        CDib image;
        EXPECT_GT(image.PrepareDibforMpegFile(good), 0);
        EXPECT_EQ(image.GetMpegBitrate(), 1150);
        EXPECT_EQ(image.GetHeight(), 16);
        EXPECT_TRUE(messages.Empty());
    }
    struct Case {
        std::string path;
        const char* message;
    };
    for (const Case& c : {Case{notMpeg, "Selected file is not an MPEG file"},
                          Case{empty, "MpegDecoder - This is not a valid Mpeg file"}}) {
        MessageRecorder messages;
        CDib image;
        EXPECT_EQ(image.PrepareDibforMpegFile(c.path), -1);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message});
        EXPECT_FALSE(image.IsValid());
    }
    SetMpegFirstPictureLoader(nullptr);
}
