// JpegDecoder and the run around the decoder's stages: defaults, initial
// set-up and method selection, colour conversion for grey output and the
// output module that stores rows into the caller's picture.
#include "modules/still/jpeg/JpegDecoder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "imaging/LumImage.h"
#include "modules/still/jpeg/jpeg_run_context.h"
#include "modules/still/jpeg/jpeg_decompress.h"
#include "modules/still/jpeg/JpegEncoder.h"
#include "modules/still/jpeg/jpeg_markers.h"
#include "modules/still/jpeg/jpeg_memory.h"
#include "modules/still/jpeg/jpeg_tables.h"
#include "platform/CRuntime.h"
#include "platform/FileReading.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"

namespace ostrel::jpeg {

// Reports the failed check, then marks the run as failed. It returns normally, so a caller has to
// leave its own function afterwards.
void fail_decoding(jpeg_decompress_record* cinfo, const char* message) {
    report_failed_check(message);
    stop_decoding(cinfo, message);
}

// Sets a flag instead of throwing; the stages that follow are kept from running by tests of
// decoding_failed. The first reason is kept, so a later failure that merely results from it does
// not hide the cause. The pointer is stored, not the text, so the reason must outlive the run, as
// a string literal does.
void stop_decoding(jpeg_decompress_record* cinfo, const char* reason) {
    jpeg_run_context& run = run_of(cinfo);
    if (!run.state.decode_failed) run.decode_failure = reason;
    run.state.decode_failed = 1;
}

namespace {

// ---- output module ------------------------------------------------------------

void begin_output(jpeg_decompress_record* cinfo) { run_of(cinfo).state.output_row = 0; }
// Empty because write_pixel_rows stores straight into the caller's picture, which leaves nothing
// to flush.
void end_output(jpeg_decompress_record*) {}

// Stores num_rows decoded rows below those already stored. The position is kept in
// state.output_row across calls, so rows must arrive from top to bottom.
void write_pixel_rows(jpeg_decompress_record* cinfo, int num_rows, sarray* pixel_data) {
    jpeg_codec_state& state = run_of(cinfo).state;
    if (cinfo->out_color_space != CS_GRAYSCALE) {
        platform::ShowMessage("Error, no color images supported");
        return;
    }
    LumImage* out = state.output_image;
    const int64_t capacity = int64_t{out->nrow} * out->ncol;
    const int32_t width = cinfo->image_width;
    for (int r = 0; r < num_rows; r++) {
        // Tests that the whole next row fits before any of it is written. With a 100 x 100 picture
        // and a JPEG 300 wide, rows 0 to 32 take 9900 samples; row 33 would need 10200, so the run
        // stops there and the earlier rows stay.
        if ((int64_t{state.output_row} + 1) * width > capacity) {
            stop_decoding(cinfo, "row does not fit the picture");
            return;
        }
        // The step from row to row is the JPEG's width, not ncol, so rows are packed without gaps
        // when the two differ.
        float* target = out->FloatPlane() + int64_t{state.output_row} * width;
        // Index 0 is the first component, the grey one. Its samples are converted to float without
        // scaling or offset.
        const jsample* row = pixel_data[0][r];
        for (int32_t c = 0; c < width; c++) target[c] = row[c];
        state.output_row++;
    }
}

// ---- colour conversion for grey output -------------------------------------------

void begin_color_out(jpeg_decompress_record*) {}
// Nothing to undo: select_color_out leaves convert_color null, so the conversion stage holds no
// resources.
void end_color_out(jpeg_decompress_record*) {}


// Works in two passes, since a component's size depends on the largest sampling factors and those
// are known only after all components have been seen.
void initial_setup(jpeg_decompress_record* cinfo) {
    cinfo->max_h_samp_factor = 1;
    cinfo->max_v_samp_factor = 1;
    for (int ci = 0; ci < cinfo->num_components; ci++) {
        const jpeg_component& comp = cinfo->comp_info[ci];
        // The sizes below and later stages count on factors from 1 to 4; anything else ends the
        // run before it is used.
        if (comp.h_samp_factor < 1 || comp.h_samp_factor > 4 || comp.v_samp_factor < 1 || comp.v_samp_factor > 4) {
            fail_decoding(cinfo, "Bogus sampling factors");
            return;
        }
        cinfo->max_h_samp_factor = std::max(cinfo->max_h_samp_factor, comp.h_samp_factor);
        cinfo->max_v_samp_factor = std::max(cinfo->max_v_samp_factor, comp.v_samp_factor);
    }
    for (int ci = 0; ci < cinfo->num_components; ci++) {
        jpeg_component& comp = cinfo->comp_info[ci];
        // Rounds up, so a partly covered last column still counts: width 101 with factor 1 against
        // a maximum of 2 gives (101 + 1) / 2 = 51. The product is formed in 64 bits because width
        // times factor can exceed 32.
        comp.true_comp_width = static_cast<int32_t>(
            (int64_t{cinfo->image_width} * comp.h_samp_factor + cinfo->max_h_samp_factor - 1) / cinfo->max_h_samp_factor);
        comp.true_comp_height = static_cast<int32_t>(
            (int64_t{cinfo->image_height} * comp.v_samp_factor + cinfo->max_v_samp_factor - 1) / cinfo->max_v_samp_factor);
    }
}

// Gives back what the run took from its memory manager, the input buffer included. Each way out of
// decompress_image goes through here, except an exception, whose handler in decode_jpeg_stream
// frees the memory instead.
void release(jpeg_decompress_record* cinfo) { cinfo->services->free_all(cinfo->services); }

}  // namespace

// Connects the run to the caller's picture, which is borrowed and not freed here. There is no
// colour map to write for grey output, hence the null method.
void select_output_module(jpeg_decompress_record* cinfo, LumImage* out) {
    jpeg_codec_state& state = run_of(cinfo).state;
    state.output_image = out;
    state.output_row = 0;
    cinfo->methods->begin_output = begin_output;
    cinfo->methods->write_color_map = nullptr;
    cinfo->methods->write_pixel_rows = write_pixel_rows;
    cinfo->methods->end_output = end_output;
}

// Picks the conversion from the file's colour space to the output's. The switch settles how many
// components the colour space should have; the test after it settles whether grey can be made from
// them.
void select_color_out(jpeg_decompress_record* cinfo) {
    int expected;
    switch (cinfo->jpeg_color_space) {
        case CS_GRAYSCALE: expected = 1; break;
        case CS_YCbCr: case CS_YIQ: case CS_RGB: expected = 3; break;
        case CS_CMYK: expected = 4; break;
        default:
            fail_decoding(cinfo, "Unsupported JPEG colorspace");
            return;
    }
    // A mismatch is reported without marking the run as failed, unlike the two checks around it.
    if (cinfo->num_components != expected) report_failed_check("Bogus JPEG colorspace");
    const color_space_code cs = cinfo->jpeg_color_space;
    // Grey is taken from the first component, which is brightness in grey, YCbCr and YIQ files. In
    // RGB or CMYK it would be red or cyan, so those are refused although the switch knows them.
    if (cinfo->out_color_space != CS_GRAYSCALE || (cs != CS_GRAYSCALE && cs != CS_YCbCr && cs != CS_YIQ)) {
        fail_decoding(cinfo, "Unsupported color conversion request");
        return;
    }
    cinfo->color_out_comps = 1;
    cinfo->final_out_comps = 1;
    // Starts at 1 to keep component 0; the others contribute nothing to a grey picture.
    for (int ci = 1; ci < cinfo->num_components; ci++) cinfo->comp_info[ci].component_needed = 0;
    cinfo->methods->begin_color_out = begin_color_out;
    // Grey is the first component, whatever the file's colour space: its
    // rows go to the output as they are.
    cinfo->methods->convert_color = nullptr;
    cinfo->methods->end_color_out = end_color_out;
}

// Puts the record and the failure state into a known condition before headers are read. It
// overwrites output colour space and smoothing, so a caller's own choices have to be set after
// this call.
void set_decompress_defaults(jpeg_decompress_record* cinfo, jboolean standard_buffering) {
    jpeg_run_context& run = run_of(cinfo);
    run.state.decode_failed = 0;
    run.decode_failure = nullptr;
    cinfo->num_components = 0;
    cinfo->comp_info = nullptr;
    clear_table_slots(cinfo);
    cinfo->colormap = nullptr;
    cinfo->out_color_space = CS_RGB;
    cinfo->jpeg_color_space = CS_UNKNOWN;
    cinfo->output_gamma = 1.0;
    cinfo->quantize_colors = 0;
    cinfo->two_pass_quantize = 1;
    cinfo->use_dithering = 1;
    cinfo->desired_number_of_colors = 256;
    cinfo->do_block_smoothing = 0;
    cinfo->do_pixel_smoothing = 0;
    if (standard_buffering) {
        // The buffer has kMinUngetBytes of room in front of the data, so bytes can be put back
        // before the first one read. It belongs to the memory manager and goes away with free_all.
        cinfo->input_buffer =
            static_cast<uint8_t*>(cinfo->services->alloc_small(cinfo->services, kInputBufferSize + kMinUngetBytes));
        // Points past that room, and with a count of 0 the buffer reads as empty, so the first
        // request for a byte has to fetch from the file.
        cinfo->next_input_byte = cinfo->input_buffer + kMinUngetBytes;
        cinfo->bytes_in_buffer = 0;
    }
    install_input_methods(cinfo);
}

// Drives one decoding: headers, set-up, choice of methods, then the pipeline. Set-up needs the
// component list from the headers, and the pipeline needs the methods chosen here. A failure up to
// that point skips the remaining choices and leaves before any row is written.
void decompress_image(jpeg_decompress_record* cinfo) {
    jpeg_decompress_methods* m = cinfo->methods;
    cinfo->total_passes = 0;
    cinfo->completed_passes = 0;

    m->read_file_header(cinfo);
    if (decoding_failed(cinfo)) return release(cinfo);
    // A zero return means the file ended its headers without a scan, so there is nothing to
    // decode.
    if (!m->read_scan_header(cinfo)) {
        fail_decoding(cinfo, "Empty JPEG file");
        return release(cinfo);
    }

    initial_setup(cinfo);
    if (!decoding_failed(cinfo)) select_color_out(cinfo);
    if (!decoding_failed(cinfo)) {
        select_block_smoothing(cinfo);
        if (cinfo->arith_code)
            fail_decoding(cinfo, "Arithmetic coding not supported");
        else
            select_huffman_decoder(cinfo);
    }
    if (!decoding_failed(cinfo)) select_decompression_controller(cinfo);
    // One test serves the whole chain above, because each step there ran only if the ones before
    // it had not failed.
    if (decoding_failed(cinfo)) return release(cinfo);

    m->begin_output(cinfo);
    m->begin_color_out(cinfo);
    m->run_decompression_pipeline(cinfo);
    m->read_file_trailer(cinfo);
    // The failure flag, reason and flipped-bit count live in the run context, so the caller can
    // still read them after this.
    release(cinfo);
}

}  // namespace ostrel::jpeg

using namespace ostrel::jpeg;
namespace platform = ostrel::platform;

// Runs one decoding with its state on the stack and turns the outcome into at most one message.
// The three output pointers may be null. The stream stays open and belongs to the caller.
int ostrel::jpeg::decode_jpeg_stream(std::FILE* file, LumImage* out, int smoothing, float p, const char** failure,
                                      bool* scanDataShort, int* readError) {
    jpeg_run_context run;  // every stage's state, for this run only
    jpeg_services& services = run.services;
    jpeg_decompress_record cinfo{};
    jpeg_decompress_methods methods{};
    cinfo.methods = &methods;
    cinfo.services = &services;
    cinfo.input_file = file;
    select_marker_reader(&cinfo);

    std::string memoryFailure;
    try {
        set_decompress_defaults(&cinfo, 1);
        // Set after the defaults, which would otherwise put back no smoothing and RGB output, and
        // select_color_out refuses RGB output.
        cinfo.do_block_smoothing = smoothing != 0;
        cinfo.out_color_space = CS_GRAYSCALE;
        services.trace_level = 0;
        select_output_module(&cinfo, out);
        run.state.flipped_bits = 0;
        // Zero, negative and NaN probabilities all fail this test and leave the channel off.
        // Seeding from the time makes repeated runs flip different bits, so their counts and
        // pictures vary.
        if (p > 0) {
            run.state.channel_errors = 1;
            run.state.error_probability = p;
            ostrel::crt::Srand(static_cast<uint32_t>(ostrel::crt::Time()));
        } else {
            run.state.channel_errors = 0;
        }
        decompress_image(&cinfo);
    } catch (const jpeg_run_failure& failure) {
        // The memory manager could not go on (exhausted memory, say): the
        // run ends like any other undecodable stream, with its own text.
        services.free_all(&services);
        // If a stage had already given up, its reason stays in place. The exception's text is
        // copied to memoryFailure because it is shown after the handler has ended.
        stop_decoding(&cinfo, "memory manager failure");
        memoryFailure = failure.message;
    }

    const int flipped = run.state.flipped_bits;
    if (failure) *failure = run.decode_failure;
    if (scanDataShort) *scanDataShort = run.scan_data_short;
    if (readError) *readError = run.read_error;
    // The memory manager's text takes precedence over the general one. A read error is passed out
    // through readError, and JpegDecoder shows it together with the path.
    if (!memoryFailure.empty())
        platform::ShowMessagef("JpegDecoder - %s", memoryFailure.c_str());
    else if (run.state.decode_failed && !run.read_error)  // a failed read is the caller's to name
        platform::ShowMessage(kJpegDecodeFailedMessage);
    return flipped;
}

// Checks the picture, opens the coded file and leaves the decoding to decode_jpeg_stream. The
// count of flipped bits is returned even when decoding failed part way, so 0 does not by itself
// tell success from failure.
int JpegDecoder(LumImage* out, int smoothing, float p, const std::string& userFolder) {
    if (!out || out->representation != FLOAT || !out->plane[0] || out->nrow < 0 || out->ncol < 0) {
        platform::ShowMessage("JpegDecoder - Only float images can be decoded into");
        return 0;
    }
    const std::string path = platform::JoinPath(userFolder, kJpegBitstreamFileName);
    // Only a file that is not there is missing; any other failure to open
    // it (no permission, a link loop, an I/O error) is named with its reason.
    const int fd = platform::OpenForReading(path);
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!file) {
        // Saved first, because close may change errno. When fdopen fails the descriptor is still
        // ours to close; once it succeeds, fclose closes both.
        const int openError = errno;
        if (fd >= 0) ::close(fd);
        if (openError == ENOENT)
            platform::ShowMessage(kJpegNoFileMessage);
        else
            platform::ShowMessagef("JpegDecoder - Cannot read %s: %s", path.c_str(),
                                   platform::SystemReason(openError).c_str());
        return 0;
    }
    int readError = 0;
    int flipped = decode_jpeg_stream(file, out, smoothing, p, nullptr, nullptr, &readError);
    std::fclose(file);
    if (readError)
        platform::ShowMessagef("JpegDecoder - Cannot read %s: %s", path.c_str(),
                               platform::SystemReason(readError).c_str());
    return flipped;
}

namespace {

// Two bits per block (a one-bit DC code and a one-bit end of block) is the
// least any complete scan of the frame takes; a file shorter than that
// cannot hold the picture its headers declare.
int64_t least_scan_bytes(const jpeg_decompress_record& cinfo) {
    auto blocks_across = [](int64_t length, int64_t unit) { return (length + unit - 1) / unit; };
    int64_t blocks;
    if (cinfo.num_components == 1) {
        // A single component is coded block by block whatever its sampling factors say. 100 x 50
        // gives 13 * 7 = 91 blocks, 182 bits, so 23 bytes.
        blocks = blocks_across(cinfo.image_width, 8) * blocks_across(cinfo.image_height, 8);
    } else {
        // Factors outside 1..4 fail the decoding later; 1 keeps the bound low.
        auto factor = [](int f) { return f >= 1 && f <= 4 ? f : 1; };
        int max_h = 1, max_v = 1;
        int64_t per_mcu = 0;
        for (int ci = 0; ci < cinfo.num_components; ci++) {
            const jpeg_component& comp = cinfo.comp_info[ci];
            max_h = std::max(max_h, factor(comp.h_samp_factor));
            max_v = std::max(max_v, factor(comp.v_samp_factor));
            per_mcu += factor(comp.h_samp_factor) * factor(comp.v_samp_factor);
        }
        // With several components the scan is counted in whole MCUs. For factors 2x2, 1x1 and 1x1
        // an MCU covers 16 x 16 pixels and holds 6 blocks, so 100 x 50 gives 7 * 4 * 6 = 168
        // blocks, 336 bits, 42 bytes.
        blocks = blocks_across(cinfo.image_width, 8 * max_h) * blocks_across(cinfo.image_height, 8 * max_v) * per_mcu;
    }
    return (2 * blocks + 7) / 8;
}

}  // namespace

// Opens the file and leaves the work to the stream version. A failed open is told apart from bad
// headers by its errno in trouble.
bool JpegPictureSize(const std::string& path, int* rows, int* cols, int64_t* leastScanBytes,
                     JpegHeaderTrouble* trouble) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        if (trouble) *trouble = JpegHeaderTrouble{errno, false};
        return false;
    }
    const bool known = JpegPictureSize(file, rows, cols, leastScanBytes, trouble);
    std::fclose(file);
    return known;
}

// Sets up a run as decode_jpeg_stream does but stops after the file header, so no output module is
// needed. The stream is left wherever buffered reading got to, so a caller who wants to decode it
// next must reposition it.
bool JpegPictureSize(std::FILE* file, int* rows, int* cols, int64_t* leastScanBytes, JpegHeaderTrouble* trouble) {
    JpegHeaderTrouble found;
    bool known = false;
    {
        jpeg_run_context run;
        jpeg_decompress_record cinfo{};
        jpeg_decompress_methods methods{};
        cinfo.methods = &methods;
        cinfo.services = &run.services;
        cinfo.input_file = file;
        select_marker_reader(&cinfo);
        try {
            set_decompress_defaults(&cinfo, 1);
            run.services.trace_level = 0;
            methods.read_file_header(&cinfo);
            // A zero height or width counts as unknown. In that case rows, cols and leastScanBytes
            // are not written.
            known = !decoding_failed(&cinfo) && cinfo.image_height > 0 && cinfo.image_width > 0;
            if (known) {
                *rows = cinfo.image_height;
                *cols = cinfo.image_width;
                if (leastScanBytes) *leastScanBytes = least_scan_bytes(cinfo);
            }
        } catch (const jpeg_run_failure&) {
        }
        // Gathered after the try block so that it is filled in after an exception too, and inside
        // the braces because run and cinfo end with them.
        found.readError = run.read_error;
        const int frame = run.frame_marker;
        found.progressive = frame == M_SOF2 || frame == M_SOF6 || frame == M_SOF10 || frame == M_SOF14;
        // Without a frame marker data_precision was not read from the file, so 0 is reported
        // instead.
        found.precision = frame ? cinfo.data_precision : 0;
    }  // the run releases what its memory manager holds
    if (trouble) *trouble = found;
    return known;
}
