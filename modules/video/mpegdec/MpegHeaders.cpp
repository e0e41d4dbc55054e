// Start codes and the header layers: sequence, group of pictures, picture,
// their extensions and user data, and the slice header.
#include <cstdio>

#include "modules/video/mpegdec/MpegDecoder.h"
#include "modules/video/mpegdec/MpegStartCodes.h"
#include "modules/video/mpegdec/MpegTables.h"
#include "platform/MessageBox.h"

namespace ostrel::mpegdec {

CMpegDecoder::CMpegDecoder() {
    initialised = 0;
    doc = nullptr;
    target = nullptr;
    top_field_first = 0;
    concealment_motion_vectors = 0;
    // Gives the matrices valid weights before any sequence header is read; the non-intra default
    // is a flat 16.
    for (int i = 0; i < 64; ++i) {
        base.intra_q[i] = base.chroma_intra_q[i] = kDefaultIntraMatrix[i];
        base.nonintra_q[i] = base.chroma_nonintra_q[i] = 16;
    }
}

// Frees the stores only if no Finish did so before, since Finish clears initialised.
CMpegDecoder::~CMpegDecoder() {
    if (initialised) mpgdec_freedecoder();
    CloseInput();
}

// Returns 1 with a picture header and its extensions parsed and the input at the start code after
// them, or 0 at a sequence end code. The other headers met on the way are parsed for their side
// effects and the loop goes on.
int CMpegDecoder::gethdr() {
    cur = &base;
    for (;;) {
        nextstartcode();
        const uint32_t code = getbits32();
        // Notes that something came before the first sequence header. Codes after that header set
        // the flag too, but startSaid_ has taken its copy by then.
        if (!initialised && code != kSequenceHeaderCode) leadContent_ = true;
        if (code >= kFirstSliceStartCode && code <= kLastSliceStartCode) {
            // Passed over; without a picture header before it, one was lost.
            if (!slicesOwned_) NoteSliceWithoutPicture();
            continue;
        }
        // A code other than a slice ends the run of slices that belongs to a passed-over picture.
        slicesOwned_ = false;
        switch (code) {
            case kPictureStartCode:
                picture_header();
                if (!initialised) {
                    // Before the stores exist, a picture needs a usable
                    // sequence header of this pass: one whose sequence
                    // header was lost is passed over up to the next one (the
                    // end of the stream gives 0), where decoding begins.
                    if (!startFound_ || !SequenceUsable()) {
                        // Makes the next sequence header record its position afresh. Its slices
                        // are marked as owned so that they are not reported as lacking a picture
                        // header, and the break leaves the switch, not the loop.
                        startFound_ = false;
                        slicesOwned_ = true;
                        break;
                    }
                    // Stays 0 when the stream opens directly with its sequence header.
                    damage.bytesBeforeStart = startSaid_ ? startAt_ : 0;
                }
                return 1;
            case kSequenceHeaderCode:
                if (!initialised && !startFound_) {
                    // The reservoir holds whole bytes after the code.
                    startFound_ = true;
                    // Position of the first byte of the start code: the bytes taken in, less those
                    // still unread in the reservoir, less the 4 of the code itself. With
                    // videoBytes_ 20 and bitcount 32 this gives 20 - 4 - 4 = 12.
                    startAt_ = videoBytes_ - static_cast<uint64_t>(cur->bitcount / 8) - 4;
                    startSaid_ = leadContent_;
                }
                sequence_header();
                break;
            case kGroupStartCode:
                group_of_pictures_header();
                gop_started = 1;
                break;
            case kSequenceEndCode:
                // Returning 0 here makes HasPicture false in the frame loop, or makes Start report
                // an invalid file if no picture came first.
                NoteVideoAfterEnd();
                return 0;
            default:
                break;
        }
    }
}

// Tested before mpgdec_initdecoder is reached, so that the stores are not sized from zero or
// oversized dimensions or from a chroma format out of range.
bool CMpegDecoder::SequenceUsable() const {
    return horizontal_size > 0 && vertical_size > 0 && horizontal_size <= kMaxPictureSize &&
           vertical_size <= kMaxPictureSize && chroma_format >= kChroma420 && chroma_format <= kChroma444;
}

// A header that would change what mpgdec_initdecoder derived, after it ran:
// the pass keeps the parameters it started with.
void CMpegDecoder::ParametersChanged() {
    // The flag keeps a stream that repeats its changed header from printing the line each time.
    if (!frozenParametersReported_) {
        frozenParametersReported_ = 1;
        std::fputs("MpegDecoder - sequence parameters changed in mid-stream; kept as they were\n", stderr);
    }
}

// Reads the fields in bitstream order, so no getbits call may be moved or dropped. The sizes here
// are only the low 12 bits; a sequence extension supplies the upper ones.
void CMpegDecoder::sequence_header() {
    int h = static_cast<int>(getbits(12));
    int v = static_cast<int>(getbits(12));
    aspect_ratio_information = static_cast<int>(getbits(4));
    frame_rate_code = static_cast<int>(getbits(4));
    bit_rate_value = static_cast<int>(getbits(18));
    // All 18 bits set is the standard's mark for a variable bit rate.
    vbr = bit_rate_value == 0x3FFFF ? 1 : 0;
    bit_rate_extension = 0;  // a sequence extension follows an MPEG-2 sequence header
    getbits1();  // marker
    vbv_buffer_size = static_cast<int>(getbits(10));
    constrained_parameters_flag = static_cast<int>(getbits1());
    if (getbits1()) {
        // Transmitted weights arrive in zigzag order and are put at their matrix position. The
        // default table is already in matrix order and is copied straight.
        for (int i = 0; i < 64; ++i) base.intra_q[kZigZag[i]] = static_cast<int>(getbits(8));
    } else {
        for (int i = 0; i < 64; ++i) base.intra_q[i] = kDefaultIntraMatrix[i];
    }
    if (getbits1()) {
        for (int i = 0; i < 64; ++i) base.nonintra_q[kZigZag[i]] = static_cast<int>(getbits(8));
    } else {
        for (int i = 0; i < 64; ++i) base.nonintra_q[i] = 16;
    }
    for (int i = 0; i < 64; ++i) {
        // A zero weight would turn every coefficient of its position to 0;
        // the syntax forbids it, so it stands for the smallest weight.
        if (base.intra_q[i] == 0) base.intra_q[i] = 1;
        if (base.nonintra_q[i] == 0) base.nonintra_q[i] = 1;
        // Chroma starts with the luma weights. A quant matrix extension may replace them, which is
        // why the extensions are parsed after this loop.
        base.chroma_intra_q[i] = base.intra_q[i];
        base.chroma_nonintra_q[i] = base.nonintra_q[i];
    }
    if (initialised) {
        // The extension bits of the sizes come later; compare the low 12.
        if (h != (horizontal_size & 0xFFF) || v != (vertical_size & 0xFFF)) ParametersChanged();
    } else {
        horizontal_size = h;
        vertical_size = v;
    }
    // Must follow the storing of the sizes, because sequence_extension adds its upper bits to
    // them.
    extension_and_user_data();
}

// Nothing is kept: the 27 bits are read to get past them to the extensions and user data.
void CMpegDecoder::group_of_pictures_header() {
    getbits1();   // drop_frame_flag
    getbits(5);   // hours
    getbits(6);   // minutes
    getbits1();   // marker
    getbits(6);   // seconds
    getbits(6);   // pictures
    getbits1();   // closed_gop
    getbits1();   // broken_link
    extension_and_user_data();
}

void CMpegDecoder::picture_header() {
    // Cleared for each picture; a spatial scalable extension behind this header sets it again.
    base.pict_scal = 0;
    temporal_reference = static_cast<int>(getbits(10));
    picture_coding_type = static_cast<int>(getbits(3));
    vbv_delay = static_cast<int>(getbits(16));
    // The vector fields are present only for the types that use them; for other types the members
    // keep their earlier values. The code is stored less 1, the number of residual bits: 3 becomes
    // 2.
    if (picture_coding_type == kPictureP || picture_coding_type == kPictureB) {
        full_pel_forward_vector = static_cast<int>(getbits1());
        forward_r = static_cast<int>(getbits(3)) - 1;
    }
    if (picture_coding_type == kPictureB) {
        full_pel_backward_vector = static_cast<int>(getbits1());
        backward_r = static_cast<int>(getbits(3)) - 1;
    }
    // Each extra byte is announced by a 1 bit and a 0 bit ends the list. The guard stops after
    // 65536 bytes, so a damaged stream cannot hold the loop for long.
    int guard = 0;
    while (getbits1() && guard++ < 1 << 16) getbits(8);  // extra_information_picture
    // The picture coding extension is read here, so its fields are set before gethdr returns.
    extension_and_user_data();
}

// Takes in extensions and user data until another start code comes. That code is only peeked at,
// so gethdr can still read it. Bits an extension leaves unread are skipped by nextstartcode on the
// next round.
void CMpegDecoder::extension_and_user_data() {
    for (;;) {
        nextstartcode();
        const uint32_t code = peekbits(32);  // aligned: the reservoir holds 32 bits
        if (code == kExtensionStartCode) {
            getbits32();
            const int id = static_cast<int>(getbits(4));
            switch (id) {
                case 1: sequence_extension(); break;
                case 2: sequence_display_extension(); break;
                case 3: quant_matrix_extension(); break;
                case 5: sequence_scalable_extension(); break;
                case 7: break;  // picture display extension: offsets not used
                case 8: picture_coding_extension(); break;
                case 9: picture_spatial_scalable_extension(); break;
                case 10:
                    ostrel::platform::ShowMessage("MpegDecoder - Temporal scalability not supported\n");
                    break;
                default: std::fprintf(stderr, "reserved extension start code ID %d\n", id); break;
            }
        } else if (code == kUserDataStartCode) {
            getbits32();  // its bytes are passed over by the next nextstartcode
        } else {
            return;
        }
    }
}

void CMpegDecoder::sequence_extension() {
    // Kept so that a sequence extension turning up in a pass that began as MPEG-1 is seen as a
    // change.
    const int wasMpeg2 = base.mpeg2;
    // Back to none for each sequence extension; a scalable extension after it sets the mode anew.
    base.scalable_mode = kScalableNone;
    const int profile_and_level = static_cast<int>(getbits(8));
    const int progressive = static_cast<int>(getbits1());
    const int chroma = static_cast<int>(getbits(2));
    const int hExt = static_cast<int>(getbits(2));
    const int vExt = static_cast<int>(getbits(2));
    const int rateExt = static_cast<int>(getbits(12));
    getbits1();  // marker
    getbits(8);  // vbv_buffer_size_extension
    low_delay = static_cast<int>(getbits1());
    getbits(2);  // frame_rate_extension_n
    getbits(5);  // frame_rate_extension_d
    profile = profile_and_level >> 4;
    level = profile_and_level & 15;
    bit_rate_extension = rateExt;
    // The rate is in units of 400 bits per second, and the extension sits above the 18-bit value,
    // hence 262144. A value of 15000 with extension 0 gives 6000000.
    bit_rate = static_cast<float>((rateExt * 262144.0 + bit_rate_value) * 400.0);
    // The mask drops upper bits left from an earlier extension, so repeated headers do not pile
    // up. Low bits 16 with hExt 1 give 16 + 4096 = 4112.
    const int h = (horizontal_size & 0xFFF) | (hExt << 12);
    const int v = (vertical_size & 0xFFF) | (vExt << 12);
    // Once the stores exist, the parameters they depend on are compared but not written. The low
    // 12 bits are the frozen ones here, so this finds a change in the upper bits, while
    // sequence_header finds one in the lower.
    if (initialised) {
        if (!wasMpeg2 || chroma != chroma_format || progressive != progressive_sequence || h != horizontal_size ||
            v != vertical_size)
            ParametersChanged();
        return;
    }
    base.mpeg2 = 1;
    progressive_sequence = progressive;
    chroma_format = chroma;
    horizontal_size = h;
    vertical_size = v;
}

void CMpegDecoder::sequence_display_extension() {
    video_format = static_cast<int>(getbits(3));
    // Without the colour description, the three colour members keep their earlier values.
    if (getbits1()) {
        colour_primaries = static_cast<int>(getbits(8));
        transfer_characteristics = static_cast<int>(getbits(8));
        matrix_coefficients = static_cast<int>(getbits(8));
    }
    display_horizontal_size = static_cast<int>(getbits(14));
    // Marker bit between the two sizes; leaving it out would shift the height by one bit.
    getbits1();
    display_vertical_size = static_cast<int>(getbits(14));
}

// Replaces only the matrices whose flag is set. The luma loads also write the chroma matrices, so
// the chroma loads must come after them or their weights would be overwritten.
void CMpegDecoder::quant_matrix_extension() {
    auto load = [&](int* a, int* b) {
        for (int i = 0; i < 64; ++i) {
            int w = static_cast<int>(getbits(8));
            // Zero is raised to 1 as in sequence_header.
            if (w == 0) w = 1;
            a[kZigZag[i]] = w;
            if (b) b[kZigZag[i]] = w;
        }
    };
    if (getbits1()) load(base.intra_q, base.chroma_intra_q);
    if (getbits1()) load(base.nonintra_q, base.chroma_nonintra_q);
    if (getbits1()) load(base.chroma_intra_q, nullptr);
    if (getbits1()) load(base.chroma_nonintra_q, nullptr);
}

void CMpegDecoder::sequence_scalable_extension() {
    // Moves the 2-bit code from 0..3 to 1..4, the numbering that the kScalable constants are
    // compared in.
    base.scalable_mode = static_cast<int>(getbits(2)) + 1;
    getbits(4);  // layer_id
    // These fields exist in the bitstream only for spatial scalability; reading them in another
    // mode would take bits that belong to what follows.
    if (base.scalable_mode == kScalableSpatial) {
        lower_layer_prediction_horizontal_size = static_cast<int>(getbits(14));
        getbits1();
        lower_layer_prediction_vertical_size = static_cast<int>(getbits(14));
        horizontal_subsampling_factor_m = static_cast<int>(getbits(5));
        horizontal_subsampling_factor_n = static_cast<int>(getbits(5));
        vertical_subsampling_factor_m = static_cast<int>(getbits(5));
        vertical_subsampling_factor_n = static_cast<int>(getbits(5));
    }
    if (base.scalable_mode == kScalableTemporal)
        ostrel::platform::ShowMessage("MpegDecoder - Temporal scalability not implemented\n");
}

void CMpegDecoder::picture_coding_extension() {
    // The first index is the direction, forward then backward, and the second the component,
    // horizontal then vertical. Each code is stored less 1 as in picture_header, so 4 becomes 3.
    // The values stay local until the MPEG-2 test below has passed.
    int f[2][2];
    f[0][0] = static_cast<int>(getbits(4)) - 1;
    f[0][1] = static_cast<int>(getbits(4)) - 1;
    f[1][0] = static_cast<int>(getbits(4)) - 1;
    f[1][1] = static_cast<int>(getbits(4)) - 1;
    const int dcPrecision = static_cast<int>(getbits(2));
    const int structure = static_cast<int>(getbits(2));
    const int tff = static_cast<int>(getbits1());
    const int fpfd = static_cast<int>(getbits1());
    const int concealment = static_cast<int>(getbits1());
    const int qScaleType = static_cast<int>(getbits1());
    const int intraVlc = static_cast<int>(getbits1());
    const int altScan = static_cast<int>(getbits1());
    repeat_first_field = static_cast<int>(getbits1());
    getbits1();  // chroma_420_type
    const int progressive = static_cast<int>(getbits1());
    // The 20 bits of composite display data are read and dropped.
    if (getbits1()) {  // composite_display_flag
        getbits1();
        getbits(3);
        getbits1();
        getbits(7);
        getbits(8);
    }
    // A stream that began as MPEG-1 keeps MPEG-1 pictures for the pass.
    if (!base.mpeg2) return;
    for (int s = 0; s < 2; ++s)
        for (int t = 0; t < 2; ++t) f_code_r[s][t] = f[s][t];
    intra_dc_precision = dcPrecision;
    // Reserved structure 0 is read as a frame picture.
    picture_structure = structure == 0 ? kFramePicture : structure;
    top_field_first = tff;
    frame_pred_frame_dct = fpfd;
    concealment_motion_vectors = concealment;
    base.q_scale_type = qScaleType;
    intra_vlc_format = intraVlc;
    base.alternate_scan = altScan;
    progressive_frame = progressive;
}

// Its presence alone marks the picture as spatially scalable, through pict_scal, until the next
// picture header clears it.
void CMpegDecoder::picture_spatial_scalable_extension() {
    base.pict_scal = 1;
    lower_layer_temporal_reference = static_cast<int>(getbits(10));
    getbits1();
    int h = static_cast<int>(getbits(15));
    // The offset is a 15-bit two's complement number: 16383 stays as it is, 16384 becomes -16384
    // and 32767 becomes -1. The vertical offset is treated the same way.
    lower_layer_horizontal_offset = h >= 16384 ? h - 32768 : h;
    getbits1();
    int v = static_cast<int>(getbits(15));
    lower_layer_vertical_offset = v >= 16384 ? v - 32768 : v;
    spatial_temporal_weight_code_table_index = static_cast<int>(getbits(2));
    lower_layer_progressive_frame = static_cast<int>(getbits1());
    lower_layer_deinterlaced_field_select = static_cast<int>(getbits1());
}

// Reads the header after the slice start code into the current layer, not always base. Returns the
// vertical position extension, which counts in steps of 128 macroblock rows in the standard, or 0
// when the stream has none.
int CMpegDecoder::slice_header() {
    MpegLayer* ld = cur;
    // The extension comes with more than 175 macroblock rows: above 2800
    // lines, and for interlaced pictures of 2785 to 2800 lines, coded as 176.
    const int extension = (ld->mpeg2 && mb_height > kSliceExtensionRows) ? static_cast<int>(getbits(3)) : 0;
    // Present only with data partitioning, and placed before the quantiser code, so the order of
    // these reads matters.
    if (ld->scalable_mode == kScalableDataPartitioning) ld->priority_breakpoint = static_cast<int>(getbits(7));
    const int code = static_cast<int>(getbits(5));
    // Code 10 gives a scale of 10 in MPEG-1 and 20 on the linear MPEG-2 scale; with q_scale_type
    // set the table decides.
    if (!ld->mpeg2)
        ld->quantizer_scale = code;
    else
        ld->quantizer_scale = ld->q_scale_type ? kNonLinearQuantiserScale[code] : code << 1;
    if (getbits1()) {
        ld->intra_slice = static_cast<int>(getbits1());
        // Reserved bits that complete the byte begun by intra_slice; extra information bytes
        // follow, bounded as in picture_header.
        getbits(7);
        int guard = 0;
        while (getbits1() && guard++ < 1 << 16) getbits(8);
    } else {
        // Reset so that the flag of an earlier slice does not carry over.
        ld->intra_slice = 0;
    }
    return extension;
}

}  // namespace ostrel::mpegdec
