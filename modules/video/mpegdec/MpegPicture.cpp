// Frame stores, the picture and slice layers, frame reordering and the
// hand-off of decoded frames in display order.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/Dib.h"
#include "modules/video/mpegdec/MpegChroma.h"
#include "modules/video/mpegdec/MpegDecoder.h"
#include "modules/video/mpegdec/MpegStartCodes.h"
#include "modules/video/mpegdec/MpegTables.h"
#include "platform/MessageBox.h"

namespace ostrel::mpegdec {

namespace {
// Empty stores hold black, so that missing references (the leading B
// pictures of an open GOP, a stream starting with a P picture) decode the
// same way every time.
constexpr uint8_t kEmptyLuma = 16;
constexpr uint8_t kEmptyChroma = 128;
}  // namespace

void CMpegDecoder::ReportOnce(int kind, const char* text) {
    if (reported_ & kind) {
        std::fputs(text, stderr);
        return;
    }
    reported_ |= kind;
    ostrel::platform::ShowMessage(text);
}

void CMpegDecoder::FreeStores() {
    std::free(store_block_);
    store_block_ = nullptr;
    for (int c = 0; c < 3; ++c) ref_new[c] = ref_old[c] = bframe[c] = curframe[c] = curstore_[c] = nullptr;
}

void CMpegDecoder::mpgdec_freedecoder() {
    FreeStores();
    slicesOwned_ = false;  // the next pass starts outside any picture
}

void CMpegDecoder::mpgdec_initdecoder() {
    if (initialised) {
        mpgdec_freedecoder();
        initialised = 0;
    }
    if (!base.mpeg2) {
        progressive_sequence = 1;
        progressive_frame = 1;
        picture_structure = kFramePicture;
        frame_pred_frame_dct = 1;
        chroma_format = kChroma420;
        matrix_coefficients = 5;
    }
    if (!SequenceUsable()) return;  // gethdr refused such a stream already
    mb_width = (horizontal_size + 15) / 16;
    mb_height = (base.mpeg2 && !progressive_sequence) ? 2 * ((vertical_size + 31) / 32) : (vertical_size + 15) / 16;
    coded_width = 16 * mb_width;
    coded_height = 16 * mb_height;
    chroma_width = chroma_format == kChroma444 ? coded_width : coded_width >> 1;
    chroma_height = chroma_format == kChroma420 ? coded_height >> 1 : coded_height;
    block_count = chroma_format == kChroma420 ? 6 : chroma_format == kChroma422 ? 8 : 12;

    const size_t luma = static_cast<size_t>(coded_width) * coded_height;
    const size_t chroma = static_cast<size_t>(chroma_width) * chroma_height;
    store_block_ = static_cast<uint8_t*>(std::malloc(3 * (luma + 2 * chroma)));
    if (!store_block_) {
        ostrel::platform::ShowMessage("mpgdec_initdecoder - malloc failed");
        return;
    }
    uint8_t* p = store_block_;
    for (uint8_t** store : {ref_new, ref_old, bframe}) {
        store[0] = p;
        std::memset(p, kEmptyLuma, luma);
        p += luma;
        for (int c = 1; c < 3; ++c) {
            store[c] = p;
            std::memset(p, kEmptyChroma, chroma);
            p += chroma;
        }
    }
    if (base.scalable_mode == kScalableSpatial)
        ostrel::platform::ShowMessage("Scalability SC_SPAT no longer supported");
    newMissing_ = oldMissing_ = true;
    initialised = 1;
}

void CMpegDecoder::mpgdec_getpicture(int frame) {
    if (!initialised) return;
    if (picture_structure == kFramePicture && second_field) {
        ReportOnce(kReportOddFields, "mpgdec_getpicture - odd number of field pictures\n");
        second_field = 0;
    }
    if (picture_structure != kFramePicture && second_field && picture_structure == firstFieldStructure_) {
        // Paired all the same: it writes the lines of its first field.
        ++damage.sameParityFields;
        if (damage.first.empty()) damage.first = "second field with the parity of its first field";
    }
    if (picture_coding_type < kPictureI || picture_coding_type > kPictureD) {
        ReportOnce(kReportPictureType, "MpegDecoder - invalid picture_coding_type, decoded as an I picture\n");
        picture_coding_type = kPictureI;
    }
    if (picture_coding_type == kPictureB) {
        for (int c = 0; c < 3; ++c) curstore_[c] = bframe[c];
    } else {
        if (!second_field) {
            for (int c = 0; c < 3; ++c) std::swap(ref_new[c], ref_old[c]);
            std::swap(newMissing_, oldMissing_);
        }
        for (int c = 0; c < 3; ++c) curstore_[c] = ref_new[c];
    }
    for (int c = 0; c < 3; ++c) {
        const int width = c == 0 ? coded_width : chroma_width;
        curframe[c] = curstore_[c] + (picture_structure == kBottomField ? width : 0);
    }
    if (base.pict_scal && !second_field)
        ReportOnce(kReportPictureScalability, "MpgDecGetPic - Picture Scalability no longer supported");

    skip_picture_ = (picture_coding_type == kPictureB && skip_b) ? 1 : 0;
    picture_data();
    // A reference predicted from a missing one is missing too; a second
    // field adds to its first field's store.
    if (picture_coding_type != kPictureB) newMissing_ = fromMissing_ || (second_field && newMissing_);

    if (frame != 0 && (picture_structure == kFramePicture || second_field)) {
        if (picture_coding_type == kPictureB) {
            mpgdec_storeframe({bframe[0], bframe[1], bframe[2]}, frame, "B", kPictureB);
        } else if (last_ref_type == kPictureI || frame == 1) {
            mpgdec_storeframe({ref_old[0], ref_old[1], ref_old[2]}, frame, "I", kPictureI);
        } else {
            mpgdec_storeframe({ref_old[0], ref_old[1], ref_old[2]}, frame, "P", kPictureP);
        }
    }
    if (picture_structure != kFramePicture) {
        if (!second_field) firstFieldStructure_ = picture_structure;
        second_field ^= 1;
    }
}

void CMpegDecoder::mpgdec_lastframe(int frame) {
    if (!initialised) return;
    // A first field without its pair ends the stream. The complete frames
    // before it are still handed on: the reference that a reference field
    // pushed into ref_old, or after a B field the one in ref_new; the
    // incomplete frame is not.
    const bool incomplete = second_field != 0;
    uint8_t* const* last = incomplete && picture_coding_type != kPictureB ? ref_old : ref_new;
    const bool intra = last_ref_type == kPictureI || (incomplete && last == ref_old && frame == 1);
    if (!incomplete || frame != 0)
        mpgdec_storeframe({last[0], last[1], last[2]}, frame, intra ? "I (last)" : "P (last)",
                          intra ? kPictureI : kPictureP);
    if (incomplete) ostrel::platform::ShowMessage("MpegDecoder - Last frame incomplete, not displayed\n");
}

void CMpegDecoder::mpgdec_storeframe(const YuvPlanes& planes, int frame, const char* typeText, int typeCode) {
    ++handed_frames;
    if (doc) {
        doc->DisplayFrame(planes, frame, typeText, typeCode);
    } else if (target) {
        // The image was sized to the display size; it is written as the
        // stream shows it, in colour.
        Frame420 shown;
        DisplayFrame420(planes, coded_width, coded_height, chroma_format, progressive_sequence != 0, horizontal_size,
                        vertical_size, shown);
        if (target->GetWidth() == shown.width && target->GetHeight() == shown.height && target->GetBitCount() == 24)
            FrameToBits(shown.Planes(), shown.width, shown.height, (shown.width + 1) / 2, true, target->GetBits());
    } else {
        ostrel::platform::ShowMessage(
            "CMpegDecoder::mpgdec_storeframe() implementation error.\r\nMust use display routine from CMpgdecDlg or "
            "CDibDoc.");
    }
}

// Slices until a start code that is not a slice start code; then the
// macroblocks no slice decoded are counted as missing.
void CMpegDecoder::picture_data() {
    fault = 0;
    fromMissing_ = false;
    // The two fields of a frame count as one picture.
    if (!second_field) pictureDamaged_ = pictureMissing_ = pictureFromMissing_ = 0;
    const int rows = picture_structure == kFramePicture ? mb_height : mb_height >> 1;
    const int count = rows * mb_width;
    received_.assign(static_cast<size_t>(count), 0);
    receivedCount_ = 0;
    sliceNumber_ = 0;
    sliceCounted_.assign(1, 0);
    for (;;) {
        nextstartcode();
        const uint32_t code = peekbits(32);
        if (code < kFirstSliceStartCode || code > kLastSliceStartCode) break;
        getbits32();
        if (!slice(static_cast<int>(code & 0xFF), rows)) {
            slicesOwned_ = true;  // the picture's further slices are passed over
            break;
        }
    }
    if (fromMissing_ && !pictureFromMissing_) {
        pictureFromMissing_ = 1;
        ++damage.missingReferencePictures;
        if (damage.first.empty()) damage.first = "picture predicted from a reference the stream did not give";
    }
    const int missing = count - receivedCount_;
    if (missing <= 0) return;
    damage.missingMacroblocks += missing;
    if (!pictureMissing_) {
        pictureMissing_ = 1;
        ++damage.missingPictures;
    }
    if (damage.first.empty()) {
        char text[96];
        std::snprintf(text, sizeof text, "%d of %d macroblocks of a picture decoded by no slice", missing, count);
        damage.first = text;
    }
}

// A slice start code with no picture header before it: a picture header
// was lost (or damaged), and the slices up to the next one are passed over.
void CMpegDecoder::NoteSliceWithoutPicture() {
    ++damage.slicesWithoutPicture;
    if (damage.first.empty()) damage.first = "slice before any picture header";
}

void CMpegDecoder::MarkReceived(int address) {
    int& mark = received_[static_cast<size_t>(address)];
    if (mark == 0) ++receivedCount_;
    mark = sliceNumber_;
}

int CMpegDecoder::AddressIncrement() {
    const MpegVlcTables& t = VlcTables();
    int increment = 0;
    for (;;) {
        const VlcEntry e = t.addressIncrement[peekbits(11)];
        if (!e.length) {
            Fault("invalid macroblock_address_increment code");
            return 0;
        }
        skipbits(e.length);
        if (e.value == kAddressStuffing) continue;
        if (e.value == kAddressEscape) {  // 33 more
            increment += 33;
            if (increment > 1 << 16) {
                Fault("macroblock_address_increment too large");
                return 0;
            }
            continue;
        }
        return increment + e.value;
    }
}

// One slice. False when the slice lies below the picture (which ends it).
// An invalid code or value abandons the rest of the slice.
bool CMpegDecoder::slice(int verticalPosition, int macroblockRows) {
    MpegLayer* ld = cur;
    const int extension = slice_header();
    const int row = verticalPosition - 1 + (extension << 7);
    if (row >= macroblockRows) return false;
    if (ld->scalable_mode == kScalableDataPartitioning)
        ReportOnce(kReportDataPartitioning, "Scalability SC_DP no longer supported");
    const int count = macroblockRows * mb_width;
    dc_pred_[0] = dc_pred_[1] = dc_pred_[2] = 0;
    std::memset(pmv_, 0, sizeof pmv_);
    prev_mb_ = Macroblock();

    ++sliceNumber_;
    sliceCounted_.push_back(0);
    overRunSlice_ = 0;
    int increment = AddressIncrement();
    if (fault) {
        NoteDamagedSlice();
        return true;
    }
    int address = row * mb_width + increment - 1;
    TakeOverRunSlice(address);
    for (;;) {
        if (!SliceMayReach(address, row, count)) break;
        macroblock(address);
        if (fault) break;
        MarkReceived(address);
        ++address;
        if (peekbits(23) == 0) break;  // next start code: the slice is done
        increment = AddressIncrement();
        if (fault) break;
        if (increment > 1 && picture_coding_type == kPictureI) {
            // An I picture codes every macroblock.
            Fault("macroblock_address_increment skips macroblocks in an I picture");
            break;
        }
        for (int k = 1; k < increment; ++k, ++address) {
            if (!SliceMayReach(address, row, count)) break;
            skipped_macroblock(address);
            MarkReceived(address);
        }
        if (fault) break;
    }
    if (fault) NoteDamagedSlice();
    return true;
}

// A slice start code is where decoding finds its footing again: a slice
// that starts on macroblocks an earlier slice already decoded shows that
// the earlier one ran on past its end (bytes repeated or lost that still
// parsed). The earlier slice is the damaged one and is counted so; the new
// slice decodes its own macroblocks over what the earlier one put there.
void CMpegDecoder::TakeOverRunSlice(int address) {
    if (address < 0 || address >= static_cast<int>(received_.size())) return;
    const int earlier = received_[static_cast<size_t>(address)];
    if (earlier == 0) return;
    overRunSlice_ = earlier;
    if (sliceCounted_[static_cast<size_t>(earlier)]) return;
    const int current = sliceNumber_;
    sliceNumber_ = earlier;
    Fault("slice runs on into the macroblocks of the next slice");
    NoteDamagedSlice();
    sliceNumber_ = current;
}

// A slice's macroblocks stay within the picture, ahead of what other
// slices of it decoded, and for MPEG-2 within the row the slice starts in
// (MPEG-1 slices may go on into the next rows). A slice that goes further
// was damaged (bytes repeated or lost that still parse): a fault, before
// the macroblock is written.
bool CMpegDecoder::SliceMayReach(int address, int row, int count) {
    if (address >= count)
        Fault("macroblock address beyond the picture");
    else if (base.mpeg2 && address / mb_width != row)
        Fault("slice runs past the end of its macroblock row");
    else if (const int mark = received_[static_cast<size_t>(address)]; mark != 0 && mark != overRunSlice_)
        Fault("slice reaches a macroblock another slice decoded");
    return !fault;
}

void CMpegDecoder::Fault(const char* what) {
    fault = 1;
    if (damage.first.empty()) damage.first = what;
}

void CMpegDecoder::NoteDamagedSlice() {
    fault = 0;
    if (sliceCounted_[static_cast<size_t>(sliceNumber_)]) return;
    sliceCounted_[static_cast<size_t>(sliceNumber_)] = 1;
    ++damage.slices;
    if (!pictureDamaged_) {
        pictureDamaged_ = 1;
        ++damage.pictures;
    }
}

}  // namespace ostrel::mpegdec
