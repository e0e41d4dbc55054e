// The decoder's input side: the buffer refill with its simulated channel,
// marker reading, the file and scan headers (T.81 B.2, JFIF APP0) and the
// resynchronisation after a restart marker with the wrong number.
//
// Every segment loop consumes at least one byte per round, and at the end of
// the file each refill yields an EOI marker, so no input reads without end.
// A read that fails is no end of the file: it ends the run as undecodable
// and is kept for the caller to name; the refills after it yield EOI too.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "modules/still/jpeg/jpeg_run_context.h"
#include "modules/still/jpeg/jpeg_decompress.h"
#include "modules/still/jpeg/jpeg_markers.h"
#include "modules/still/jpeg/jpeg_tables.h"
#include "platform/CRuntime.h"

namespace ostrel::jpeg {

namespace {

// A table loop that met a segment it could not survive.
constexpr int kSegmentFailed = -1;

// All four slots are overwritten, those not given with 0, so no message shows numbers left by an
// earlier one.
void set_params(jpeg_services* s, int a = 0, int b = 0, int c = 0, int d = 0) {
    s->message_params[0] = a;
    s->message_params[1] = b;
    s->message_params[2] = c;
    s->message_params[3] = d;
}

void trace_with(jpeg_decompress_record* cinfo, int level, const char* format, int a = 0, int b = 0, int c = 0,
                int d = 0) {
    jpeg_services* s = cinfo->services;
    // Tested before the parameters are stored, so a suppressed trace leaves message_params as they
    // were.
    if (s->trace_level < level) return;
    set_params(s, a, b, c, d);
    trace(s, level, format);
}

int32_t read_2bytes(jpeg_decompress_record* cinfo) {
    // The high byte is read in a statement of its own because the operands of + have no fixed
    // order of evaluation. The bytes 0x01 0x2C give 300.
    int32_t high = read_byte(cinfo);
    return (high << 8) + read_byte(cinfo);
}

// A count of zero or less reads nothing. Callers rely on this when a segment states a length below
// 2 and they pass on a negative remainder.
void skip_bytes(jpeg_decompress_record* cinfo, int32_t count) {
    while (count-- > 0) read_byte(cinfo);
}

// The channel: each byte read is XORed with a mask whose bits are set
// independently with probability p; the first draw decides the top bit.
void corrupt(jpeg_decompress_record* cinfo, uint8_t* data, size_t count) {
    const double p = run_of(cinfo).state.error_probability;
    for (size_t i = 0; i < count; i++) {
        int mask = 0;
        // Eight draws are made for each byte, whether bits flip or not. If only the first and the
        // last fall below p, the mask is 0x81.
        for (int bit = 0; bit < 8; bit++) {
            mask <<= 1;
            if (crt::Rand() * (1.0 / 32767) < p) {
                mask |= 1;
                run_of(cinfo).state.flipped_bits++;
            }
        }
        data[i] = static_cast<uint8_t>(data[i] ^ mask);
    }
}

// Up to `size` bytes of the file, fewer only at its end. A read that fails
// is recorded as the run's read error and stops the decoding (0 bytes); one
// interrupted by a signal is made again.
size_t read_input(jpeg_decompress_record* cinfo, uint8_t* data, size_t size) {
    std::FILE* file = cinfo->input_file;
    jpeg_run_context& run = run_of(cinfo);
    // Without a file, or after an earlier failure, the input counts as empty, which refill_input
    // turns into an EOI marker.
    if (!file || run.read_error) return 0;
    size_t count = 0;
    for (;;) {
        // The count is carried over the rounds, so bytes delivered before an interruption are kept
        // and the next fread continues behind them.
        count += std::fread(data + count, 1, size - count, file);
        // A short count without the stream's error flag is the end of the file, and what was read
        // so far is still good.
        if (count == size || !std::ferror(file)) return count;
        if (errno != EINTR) break;
        std::clearerr(file);
    }
    // Must end up nonzero, since the test at the top uses it to keep later refills away from the
    // file.
    run.read_error = errno ? errno : EIO;
    stop_decoding(cinfo, "the file could not be read");
    return 0;
}

int refill_input(jpeg_decompress_record* cinfo) {
    // The data starts kMinUngetBytes into the buffer, which leaves room in front for bytes pushed
    // back right after a refill.
    uint8_t* data = cinfo->input_buffer + kMinUngetBytes;
    size_t count = read_input(cinfo, data, kInputBufferSize);
    if (count == 0) {
        // The end of the file reads as EOI, uncorrupted, as often as asked.
        data[0] = 0xFF;
        data[1] = M_EOI;
        count = 2;
    } else if (run_of(cinfo).state.channel_errors) {
        corrupt(cinfo, data, count);
    }
    // The first byte is the return value, so the buffer is left pointing at the second. At the end
    // of the file this returns 0xFF and leaves M_EOI as the one byte waiting.
    cinfo->next_input_byte = data + 1;
    cinfo->bytes_in_buffer = static_cast<int>(count) - 1;
    return data[0];
}

// The default comment handler. The length it gets no longer includes the length field. A handler
// put in its place has to consume the text itself, because process_tables goes straight on to look
// for the next marker.
void skip_comment(jpeg_decompress_record* cinfo, int32_t length) { skip_bytes(cinfo, length); }

// Runs before any segment is read, so that DRI, DAC and APP0 segments can replace these defaults.
void get_soi(jpeg_decompress_record* cinfo) {
    trace_with(cinfo, 1, "Start of Image");
    set_default_arith_conditioning(cinfo);
    cinfo->restart_interval = 0;
    cinfo->density_unit = 0;
    cinfo->X_density = 1;
    cinfo->Y_density = 1;
    cinfo->CCIR601_sampling = 0;
}

bool get_sof(jpeg_decompress_record* cinfo, int marker) {
    int32_t length = read_2bytes(cinfo);
    cinfo->data_precision = static_cast<int16_t>(read_byte(cinfo));
    cinfo->image_height = read_2bytes(cinfo);
    cinfo->image_width = read_2bytes(cinfo);
    cinfo->num_components = static_cast<int16_t>(read_byte(cinfo));
    // Two bytes of length, one of precision, four of dimensions and one of component count are
    // gone. A three-component frame of length 17 leaves 9, three bytes for each component.
    length -= 8;
    trace_with(cinfo, 1, "Start Of Frame 0x%02x: width=%u, height=%u, components=%d", marker, cinfo->image_width,
               cinfo->image_height, cinfo->num_components);
    // A height of 0 would mean that the line count follows in a DNL segment after the first scan.
    if (cinfo->image_height <= 0 || cinfo->image_width <= 0 || cinfo->num_components <= 0) {
        fail_decoding(cinfo, "Empty JPEG image (DNL not supported)");
        return false;
    }
    if (cinfo->data_precision != 8) report_failed_check("Unsupported JPEG data precision");
    if (length != cinfo->num_components * 3) report_failed_check("Bogus SOF length");

    size_t bytes = sizeof(jpeg_component) * static_cast<size_t>(cinfo->num_components);
    cinfo->comp_info = static_cast<jpeg_component*>(cinfo->services->alloc_small(cinfo->services, bytes));
    // Fields that the header does not supply start at 0.
    std::memset(static_cast<void*>(cinfo->comp_info), 0, bytes);
    for (int ci = 0; ci < cinfo->num_components; ci++) {
        jpeg_component& comp = cinfo->comp_info[ci];
        comp.component_index = static_cast<int16_t>(ci);
        comp.component_id = static_cast<int16_t>(read_byte(cinfo));
        // Horizontal factor in the high four bits, vertical in the low four: 0x21 means 2 by 1.
        int c = read_byte(cinfo);
        comp.h_samp_factor = static_cast<int16_t>(c >> 4);
        comp.v_samp_factor = static_cast<int16_t>(c & 15);
        comp.quant_tbl_no = static_cast<int16_t>(read_byte(cinfo));
        comp.component_needed = 1;
        trace_with(cinfo, 1, "    Component %d: %dhx%dv q=%d", comp.component_id, comp.h_samp_factor,
                   comp.v_samp_factor, comp.quant_tbl_no);
    }
    return true;
}

bool get_sos(jpeg_decompress_record* cinfo) {
    int32_t length = read_2bytes(cinfo);
    int n = read_byte(cinfo);
    // The length must match the component count exactly, 12 for three components, and n is bounded
    // before it is used to index cur_comp_info.
    if (length != n * 2 + 6 || n < 1 || n > kMaxComponents) {
        fail_decoding(cinfo, "Bogus SOS length");
        return false;
    }
    trace_with(cinfo, 1, "Start Of Scan: %d components", n);
    cinfo->comps_in_scan = static_cast<int16_t>(n);
    for (int i = 0; i < n; i++) {
        int id = read_byte(cinfo);
        int tables = read_byte(cinfo);
        jpeg_component* comp = nullptr;
        // There is no break, so if the frame gave several components the same id, the last of them
        // is taken.
        for (int ci = 0; cinfo->comp_info && ci < cinfo->num_components; ci++)
            if (cinfo->comp_info[ci].component_id == id) comp = &cinfo->comp_info[ci];
        // A component listed twice would leave another one without its data.
        for (int j = 0; comp && j < i; j++)
            if (cinfo->cur_comp_info[j] == comp) comp = nullptr;
        if (!comp) {
            fail_decoding(cinfo, "Invalid component number in SOS");
            return false;
        }
        comp->dc_tbl_no = static_cast<int16_t>(tables >> 4);
        comp->ac_tbl_no = static_cast<int16_t>(tables & 15);
        // Four bits can hold up to 15, so the numbers are checked here, before decoding uses them
        // as table indexes.
        if (comp->dc_tbl_no >= kNumHuffmanTables || comp->ac_tbl_no >= kNumHuffmanTables) {
            fail_decoding(cinfo, "Bogus table number %d");
            return false;
        }
        // Stored only after the checks, so the search for duplicates sees just the components this
        // scan has already accepted.
        cinfo->cur_comp_info[i] = comp;
        trace_with(cinfo, 1, "    c%d: [dc=%d ac=%d]", id, comp->dc_tbl_no, comp->ac_tbl_no);
    }
    skip_bytes(cinfo, 3);  // spectral selection and successive approximation: fixed for sequential scans
    return true;
}

bool get_dht(jpeg_decompress_record* cinfo) {
    // One segment may define several tables; length is what remains of it after the two length
    // bytes.
    int32_t length = read_2bytes(cinfo) - 2;
    while (length > 0) {
        int index = read_byte(cinfo);
        trace_with(cinfo, 1, "Define Huffman Table 0x%02x", index);
        uint8_t bits[17] = {};
        int count = 0;
        for (int i = 1; i <= 16; i++) {
            bits[i] = static_cast<uint8_t>(read_byte(cinfo));
            count += bits[i];
        }
        length -= 1 + 16;
        // Sixteen counts can add up to 4080, so the sum is checked before it fills the 256 values.
        // A segment too short for the counts has made length negative, and as count is at least 0
        // it fails here too: a remainder of 10 becomes -7.
        if (count > 256 || count > length) {
            fail_decoding(cinfo, " Bogus DHT counts Going to Crash");
            return false;
        }
        uint8_t values[256] = {};
        for (int i = 0; i < count; i++) values[i] = static_cast<uint8_t>(read_byte(cinfo));
        length -= count;

        huffman_table** slot;
        // Bit 0x10 selects the AC tables: 0x11 is AC table 1, 0x01 is DC table 1. Other high bits
        // stay in the index, so 0x21 is checked against kNumHuffmanTables as 33.
        if (index & 0x10) {
            index -= 0x10;
            slot = index < kNumHuffmanTables ? &cinfo->ac_huff_tbl_ptrs[index] : nullptr;
        } else {
            slot = index < kNumHuffmanTables ? &cinfo->dc_huff_tbl_ptrs[index] : nullptr;
        }
        if (!slot) {
            fail_decoding(cinfo, " Bogus DHT index %d");
            return false;
        }
        define_huffman_table(cinfo->services, slot, bits, values, count);
    }
    return true;
}

bool get_dac(jpeg_decompress_record* cinfo) {
    int32_t length = read_2bytes(cinfo) - 2;
    while (length > 0) {
        int index = read_byte(cinfo);
        int value = read_byte(cinfo);
        length -= 2;
        trace_with(cinfo, 1, "Define Arithmetic Table 0x%02x: 0x%02x", index, value);
        // The first kNumArithTables numbers are DC tables and the next kNumArithTables AC tables,
        // so one test covers both ranges.
        if (index >= 2 * kNumArithTables) {
            fail_decoding(cinfo, "Bogus DAC index %d");
            return false;
        }
        if (index >= kNumArithTables) {
            cinfo->arith_ac_K[index - kNumArithTables] = static_cast<uint8_t>(value);
        } else {
            // A DC entry packs two bounds into one byte, L in the low four bits and U in the high
            // four: 0x10 gives L 0 and U 1.
            cinfo->arith_dc_L[index] = static_cast<uint8_t>(value & 15);
            cinfo->arith_dc_U[index] = static_cast<uint8_t>(value >> 4);
        }
    }
    return true;
}

bool get_dqt(jpeg_decompress_record* cinfo) {
    int32_t length = read_2bytes(cinfo) - 2;
    while (length > 0) {
        int n = read_byte(cinfo);
        int precision = n >> 4;
        // The byte holds the precision above the table number: 0x11 is table 1 with 16-bit
        // entries.
        n &= 15;
        trace_with(cinfo, 1, "Define Quantization Table %d  precision %d", n, precision);
        if (n >= kNumQuantTables) {
            fail_decoding(cinfo, "Bogus table number %d");
            return false;
        }
        // A reference to the slot, so a new table is stored in cinfo at once. A table that exists
        // is overwritten in place, and whatever holds its pointer sees the new values.
        quant_table*& table = cinfo->quant_tbl_ptrs[n];
        if (!table)
            table = static_cast<quant_table*>(cinfo->services->alloc_small(cinfo->services, sizeof(quant_table)));
        // The entries are kept in the order of the file, without reordering.
        for (int i = 0; i < kBlockSize; i++) {
            int32_t value = precision ? read_2bytes(cinfo) : read_byte(cinfo);
            table->quantval[i] = static_cast<int16_t>(value);
        }
        // The number byte plus 64 entries of one or two bytes.
        length -= precision ? 129 : 65;
    }
    return true;
}

void get_dri(jpeg_decompress_record* cinfo) {
    if (read_2bytes(cinfo) != 4) report_failed_check("Bogus length in DRI");
    // An interval of 0, which is also what get_soi sets, means that the scan has no restart
    // markers.
    cinfo->restart_interval = static_cast<uint16_t>(read_2bytes(cinfo));
    trace_with(cinfo, 1, "Define Restart Interval %u", cinfo->restart_interval);
}

void get_app0(jpeg_decompress_record* cinfo) {
    int32_t length = read_2bytes(cinfo) - 2;
    // The fixed part of a JFIF segment: five bytes of identifier, two of version, one of density
    // unit, four of densities and two of thumbnail size.
    if (length >= 14) {
        uint8_t b[14];
        for (uint8_t& byte : b) byte = static_cast<uint8_t>(read_byte(cinfo));
        length -= 14;
        if (b[0] == 'J' && b[1] == 'F' && b[2] == 'I' && b[3] == 'F' && b[4] == 0) {
            if (b[5] != 1) report_failed_check("Unsupported JFIF revision number %d.%02d");
            else if (b[6] > 2) trace_with(cinfo, 1, "Warning: unknown JFIF revision number %d.%02d", b[5], b[6]);
            cinfo->density_unit = b[7];
            cinfo->X_density = static_cast<uint16_t>((b[8] << 8) + b[9]);
            cinfo->Y_density = static_cast<uint16_t>((b[10] << 8) + b[11]);
            // JFIF data is YCbCr, and read_file_header takes this setting as its sign of a JFIF
            // file. A colour space set earlier is left alone.
            if (cinfo->jpeg_color_space == CS_UNKNOWN) cinfo->jpeg_color_space = CS_YCbCr;
            trace_with(cinfo, 1, "JFIF APP0 marker, density %dx%d  %d", cinfo->X_density, cinfo->Y_density,
                       cinfo->density_unit);
            if (b[12] | b[13]) trace_with(cinfo, 1, "    with %d x %d thumbnail image", b[12], b[13]);
            // What remains should be the RGB thumbnail, 300 bytes for 10 by 10. A mismatch is only
            // traced, because the skip at the end goes by the segment's length and not by the
            // thumbnail's size.
            if (length != b[12] * b[13] * 3)
                trace_with(cinfo, 1, "Warning: thumbnail image size does not match data length %u", length);
        } else {
            trace_with(cinfo, 1, "Unknown APP0 marker (not JFIF), length %u", length + 16);
        }
    } else {
        trace_with(cinfo, 1, "Short APP0 marker, length %u", length + 2);
    }
    // All paths meet here to consume the rest of the segment. For a stated length below 2 the
    // remainder is negative and nothing is skipped.
    skip_bytes(cinfo, length);
}

void skip_variable(jpeg_decompress_record* cinfo, int marker) {
    int32_t length = read_2bytes(cinfo);
    trace_with(cinfo, 1, "Skipping marker 0x%02x, length %u", marker, length);
    // The stated length includes its own two bytes, which are already read.
    skip_bytes(cinfo, length - 2);
}

// Table segments up to a frame, SOI, EOI or SOS marker, which is returned;
// kSegmentFailed when a segment could not be read safely.
int process_tables(jpeg_decompress_record* cinfo) {
    for (;;) {
        int c = next_marker(cinfo);
        switch (c) {
            // Frame types that cannot be decoded are returned as well, so the caller decides:
            // read_file_header accepts three of them, and read_scan_header accepts none.
            case M_SOF0: case M_SOF1: case M_SOF2: case M_SOF3: case M_SOF5: case M_SOF6: case M_SOF7:
            case M_JPG: case M_SOF9: case M_SOF10: case M_SOF11: case M_SOF13: case M_SOF14: case M_SOF15:
            case M_SOI: case M_EOI: case M_SOS:
                return c;
            case M_DHT:
                if (!get_dht(cinfo)) return kSegmentFailed;
                break;
            case M_DAC:
                if (!get_dac(cinfo)) return kSegmentFailed;
                break;
            case M_DQT:
                if (!get_dqt(cinfo)) return kSegmentFailed;
                break;
            case M_DRI:
                get_dri(cinfo);
                break;
            case M_APP0:
                get_app0(cinfo);
                break;
            case M_COM: {
                int32_t length = read_2bytes(cinfo);
                trace_with(cinfo, 1, "Comment, length %u", length);
                cinfo->methods->handle_comment(cinfo, length - 2);
                break;
            }
            // These markers have no length field, so they must not reach skip_variable, which
            // would take the two bytes after them for one.
            case M_TEM:
            case M_RST0: case M_RST0 + 1: case M_RST0 + 2: case M_RST0 + 3:
            case M_RST0 + 4: case M_RST0 + 5: case M_RST0 + 6: case M_RST7:
                trace_with(cinfo, 1, "Unexpected marker 0x%02x", c);
                stop_decoding(cinfo, "Unexpected marker 0x%02x");
                break;
            default:
                skip_variable(cinfo, c);
                break;
        }
    }
}

void read_file_header(jpeg_decompress_record* cinfo) {
    if (read_byte(cinfo) != 0xFF || read_byte(cinfo) != M_SOI) report_failed_check("Not a JPEG file");
    get_soi(cinfo);

    int marker = process_tables(cinfo);
    if (marker == kSegmentFailed) return;
    // Stored before the test for supported types, so the run's context also names a frame marker
    // that is then refused.
    run_of(cinfo).frame_marker = marker;
    // SOF0 and SOF1 are the sequential Huffman frames, SOF9 the sequential arithmetic one.
    if (marker == M_SOF0 || marker == M_SOF1 || marker == M_SOF9) {
        if (!get_sof(cinfo, marker)) return;
        cinfo->arith_code = marker == M_SOF9;
    } else {
        fail_decoding(cinfo, "Unsupported SOF marker type 0x%02x");
        return;
    }

    // The colour space is inferred from the component count, as the frame header does not state
    // it. For any count but three this replaces what an APP0 segment suggested.
    switch (cinfo->num_components) {
        case 1:
            cinfo->jpeg_color_space = CS_GRAYSCALE;
            break;
        case 3: {
            if (cinfo->jpeg_color_space == CS_YCbCr) break;  // a JFIF file
            const jpeg_component* c = cinfo->comp_info;
            // Without JFIF the component ids decide: 1, 2, 3 mean YCbCr and 1, 4, 5 mean YIQ.
            if (c[0].component_id == 1 && c[1].component_id == 2 && c[2].component_id == 3) {
                cinfo->jpeg_color_space = CS_YCbCr;
            } else if (c[0].component_id == 1 && c[1].component_id == 4 && c[2].component_id == 5) {
                cinfo->jpeg_color_space = CS_YIQ;
            } else {
                trace_with(cinfo, 1, "Unrecognized component IDs %d %d %d, assuming YCbCr", c[0].component_id,
                           c[1].component_id, c[2].component_id);
                cinfo->jpeg_color_space = CS_YCbCr;
            }
            break;
        }
        case 4:
            cinfo->jpeg_color_space = CS_CMYK;
            break;
        default:
            cinfo->jpeg_color_space = CS_UNKNOWN;
            break;
    }
}

// Returns 1 when a scan is ready to decode. Both the regular end of the image and a failure return
// 0, so the caller needs decoding_failed to tell them apart.
jboolean read_scan_header(jpeg_decompress_record* cinfo) {
    int marker = process_tables(cinfo);
    if (marker == kSegmentFailed) return 0;
    if (marker == M_EOI) {
        trace_with(cinfo, 1, "End Of Image");
        return 0;
    }
    if (marker == M_SOS) {
        if (!get_sos(cinfo)) return 0;
        // The header can parse while the run has already failed, for instance when a refill in the
        // middle of it hit a read error.
        return !decoding_failed(cinfo);
    }
    fail_decoding(cinfo, "Unexpected marker 0x%02x");
    return 0;
}

// Decides what to do at a restart marker with the wrong number e: the next
// two numbers mean markers were lost, so the interval counts as empty (the
// marker is pushed back for the MCUs that follow); the previous two mean we
// are ahead, so the data up to the next marker is skipped.
void resync_after_bad_restart(jpeg_decompress_record* cinfo, int marker) {
    const int desired = cinfo->next_restart_num;
    for (;;) {
        int action;
        // Codes below SOF0 are not expected inside a scan and are passed over like damaged data.
        if (marker < M_SOF0) {
            action = 2;
        } else if (marker < M_RST0 || marker > M_RST7) {
            // Another real marker, such as EOI, is pushed back, so the decoder meets it again and
            // the data counts as ended.
            action = 3;
        } else {
            // The numbers run modulo 8. With 6 desired, 7 and 0 are ahead and pushed back, 5 and 4
            // are behind and skipped, and 1, 2 and 3 are too far off to tell.
            int n = marker - M_RST0;
            if (n == ((desired + 1) & 7) || n == ((desired + 2) & 7))
                action = 3;
            else if (n == ((desired - 1) & 7) || n == ((desired - 2) & 7))
                action = 2;
            else
                action = 1;
        }
        trace_with(cinfo, 4, "At marker 0x%02x, recovery action %d", marker, action);
        switch (action) {
            case 1:
                // The marker is taken as if it were the desired one, and decoding resumes right
                // behind it.
                return;
            case 2:
                // The new marker is judged from the start. The loop ends at the latest with the
                // EOI that refills yield at the end of the file, since that is pushed back.
                marker = next_marker(cinfo);
                break;
            default:
                // Pushed back in reverse, so that the next reads deliver 0xFF first and then the
                // code.
                unread_byte(cinfo, marker);
                unread_byte(cinfo, 0xFF);
                return;
        }
    }
}

// Serves for both trailers: read_scan_header consumes the EOI itself, so nothing is left to read
// after a scan or at the end.
void read_nothing(jpeg_decompress_record*) {}

}  // namespace

// Skips everything up to a 0xFF, then any further 0xFF fill bytes, and returns the code behind
// them, which is neither 0 nor 0xFF. From 12 FF 00 FF FF D9 it returns 0xD9.
int next_marker(jpeg_decompress_record* cinfo) {
    for (;;) {
        int c = read_byte(cinfo);
        while (c != 0xFF) c = read_byte(cinfo);
        do {
            c = read_byte(cinfo);
        } while (c == 0xFF);
        if (c != 0) return c;  // else a stuffed zero in data: keep looking
    }
}

// refill_input is not set here: install_input_methods has to have run as well before the first
// byte is read.
void select_marker_reader(jpeg_decompress_record* cinfo) {
    jpeg_decompress_methods* m = cinfo->methods;
    m->read_file_header = read_file_header;
    m->read_scan_header = read_scan_header;
    m->resync_after_bad_restart = resync_after_bad_restart;
    m->read_scan_trailer = read_nothing;
    m->read_file_trailer = read_nothing;
}

// Installed by set_decompress_defaults with the input buffer.
void install_input_methods(jpeg_decompress_record* cinfo) {
    cinfo->methods->refill_input = refill_input;
    cinfo->methods->handle_comment = skip_comment;
}

}  // namespace ostrel::jpeg
