/*
 * Runs a fractal coding pass: it encodes the picture to a bitstream file, decodes that file and
 * measures the result against the input. Encoding is skipped when the settings, the picture and
 * the file on disk all match what the module state remembers from the last successful encode.
 * FractalApply wraps this for the document, converting the start picture to luminance and
 * publishing the decoded picture, while RunFractalCoding works on float pictures and produces the
 * texts. The state must therefore outlive the single run and be passed in again each time.
 */
#include "modules/still/fractal/FractalApply.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "imaging/Dib.h"
#include "imaging/ImageHolder.h"
#include "imaging/LumImage.h"
#include "modules/still/fractal/FractalDecoder.h"
#include "modules/still/fractal/FractalEncoder.h"
#include "modules/still/fractal/FractalLayout.h"
#include "modules/still/fractal/FractalTexts.h"
#include "platform/FileReading.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

namespace {

// The size is hashed before the samples, so a 2 by 8 and a 4 by 4 picture with the same 16 values
// get different digests. The samples are read as one block from plane[0], so the rows must lie
// contiguously in memory.
uint64_t PictureDigest(const LumImage& picture) {
    const int size[2] = {picture.nrow, picture.ncol};
    const uint64_t seed = FractalDigest(size, sizeof size);
    return FractalDigest(picture.plane[0], static_cast<size_t>(picture.nrow) * picture.ncol * sizeof(float), seed);
}

// The digest of the file as it is on disk now; false when it cannot be read.
bool FileDigest(const std::string& path, uint64_t* digest) {
    const int fd = ostrel::platform::OpenForReading(path);
    if (fd < 0) return false;
    // The digest of no bytes is the plain seed. Feeding each chunk's result into the next gives
    // the same value as hashing the whole file at once, which makes it comparable with the digest
    // of the encoder's buffer.
    uint64_t d = FractalDigest(nullptr, 0);
    uint8_t chunk[65536];
    ssize_t got = 0;
    while ((got = ostrel::platform::ReadRetrying(fd, chunk, sizeof chunk)) > 0)
        d = FractalDigest(chunk, static_cast<size_t>(got), d);
    ::close(fd);
    *digest = d;
    // 0 means end of file, while a negative count is a read error. The output then holds a partial
    // digest, so callers must test the return value first.
    return got == 0;
}

}  // namespace

uint64_t FractalDigest(const void* data, size_t size, uint64_t seed) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint64_t d = seed;
    for (size_t i = 0; i < size; ++i) {
        // Each byte is mixed in before the multiplication, so the order of bytes matters; the
        // unsigned product wraps modulo 2^64 by definition.
        d ^= bytes[i];
        d *= 1099511628211ull;
    }
    return d;
}

FractalRun RunFractalCoding(const FractalSettings& pending, FractalModuleState* state, const LumImage& input,
                            const std::string& pictureName, const std::string& userDir, LumImage* reconstruction) {
    FractalRun r;
    // The folder and parameter checks come before any change to the state, so a refused run leaves
    // the remembered encoding usable.
    if (!ostrel::RequireFolder(userDir, kFractalNoUserFolderMessage, &r)) return r;
    const std::string fault = FractalParameterFault(input.ncol, input.nrow, pending.maxBlock, pending.minBlock,
                                                    pending.scaleBits, pending.offsetBits);
    if (!fault.empty()) {
        ostrel::platform::ShowMessage(fault);
        return r;
    }
    const std::string path = ostrel::platform::JoinPath(userDir, kFractalBitstreamFileName);
    const uint64_t pictureDigest = PictureDigest(input);
    uint64_t onDisk = 0;
    // The tests run from cheap to costly: the file is read only when settings and picture already
    // match. Its digest shows whether it was replaced or altered since it was written.
    const bool unchanged = pending.SameEncoding(state->last) && pictureDigest == state->pictureDigest &&
                           FileDigest(path, &onDisk) && onDisk == state->fileDigest;
    // This must follow the comparison above, which would otherwise compare the pending settings
    // with themselves. The reference s below refers to this same object, so it changes whenever
    // state->last does.
    state->last = pending;
    const FractalSettings& s = state->last;

    FractalFigures& f = r.figures;
    if (!unchanged) {
        float statistics[2] = {0, 0};
        std::vector<uint8_t> written;
        int fileError = 0;
        const FractalEncodeStatus encoded = FractalEncoder(&input, s.maxBlock, s.minBlock, s.threshold, s.scaleBits,
                                                           s.offsetBits, statistics, path, &written, &fileError);
        if (encoded != FractalEncodeStatus::Done) {
            if (encoded == FractalEncodeStatus::CannotOpen || encoded == FractalEncodeStatus::CannotWrite)
                ostrel::platform::ShowMessage(FractalFileErrorText(encoded, path, fileError));
            state->last = kFractalNoRun;  // the next Apply encodes again
            return r;
        }
        // Both digests are stored only after a successful encode, so they describe the same
        // picture and file.
        state->pictureDigest = pictureDigest;
        state->fileDigest = FractalDigest(written.data(), written.size());
        // When encoding is skipped, encoded and the two encoder statistics keep their defaults;
        // the names and texts below receive the flag or the figures and can tell the cases apart.
        f.encoded = true;
        f.bitRate = statistics[0];
        f.fittingPercent = statistics[1];
    }

    // The picture is decoded from the file even right after encoding, so the figures measure what
    // the bitstream really holds.
    if (FractalDecoder(reconstruction, s.iterations, 0, path) == kFractalNoFile)
        ostrel::platform::ShowMessage(kFractalNoFileMessage);

    float mse[3] = {}, snr[3] = {};
    f.infinite = MseSnrImg(mse, snr, &f.psnr, &input, reconstruction, 0) != 0;
    f.mse = mse[0];
    f.snr = snr[0];

    // No picture is handed over here, just the name, title and information text; FractalApply adds
    // the picture later.
    ostrel::PublishResult(&r, 1, nullptr, FractalResultName(pictureName, s, f.encoded),
                          FractalResultTitle(pictureName, s, f.encoded), FractalInformationText(pictureName, s, f));
    r.report = FractalReportText(f);
    r.status = ostrel::RunStatus::Done;
    return r;
}

FractalRun FractalApply(const FractalSettings& pending, FractalModuleState* state, const CDib& start,
                        const std::string& userDir, CDib* result) {
    FractalRun run;
    if (!ostrel::RequireFolder(userDir, kFractalNoUserFolderMessage, &run)) return run;
    CImageHolder input, reconstruction;
    if (!ostrel::StartPictureToLum(start, "Fractal", &input) || !ostrel::AllocPictureLike(input, &reconstruction))
        return run;

    run = RunFractalCoding(pending, state, *input.image, start.name, userDir, reconstruction.image);
    if (run.Done()) {
        // The window is copied because PublishResult below writes to the same run these texts come
        // from.
        const ostrel::ResultWindow window = run.Result(1);
        ostrel::PublishResult(&run, 1, reconstruction, result, window.name, window.title, window.information);
    }
    return run;
}
