#pragma once
// libavcodec's own motion vectors of a stream, the oracle the H.264 tests
// hold ldecod84's records against.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/motion_vector.h>
}

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace h264test {

// Decodes `stream` with libavcodec on one thread and hands each output
// frame's exported vectors to `onFrame`, one call a frame in output order
// (a frame without vectors gets a call with none).
inline void ForEachFrameVectors(const std::string& stream,
                                const std::function<void(const AVMotionVector*, size_t)>& onFrame) {
    const std::vector<uint8_t> bytes = ostrel::test::ReadBytes(stream);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    ctx->export_side_data = AV_CODEC_EXPORT_DATA_MVS;
    EXPECT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto receive = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            const AVFrameSideData* sd = av_frame_get_side_data(frame, AV_FRAME_DATA_MOTION_VECTORS);
            if (sd)
                onFrame(reinterpret_cast<const AVMotionVector*>(sd->data), sd->size / sizeof(AVMotionVector));
            else
                onFrame(nullptr, 0);
            av_frame_unref(frame);
        }
    };
    std::vector<uint8_t> padded(bytes);
    padded.resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    const uint8_t* data = padded.data();
    int left = int(bytes.size());
    for (bool flushed = false; !flushed;) {
        flushed = left == 0;  // a call with no bytes hands out the parser's last access unit
        const int used = av_parser_parse2(parser, ctx, &packet->data, &packet->size, data, left, AV_NOPTS_VALUE,
                                          AV_NOPTS_VALUE, 0);
        data += used, left -= used;
        if (packet->size > 0) {
            EXPECT_EQ(avcodec_send_packet(ctx, packet), 0);
            receive();
        }
    }
    avcodec_send_packet(ctx, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    av_parser_close(parser);
    avcodec_free_context(&ctx);
}

}  // namespace h264test
