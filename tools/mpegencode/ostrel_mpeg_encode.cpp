// ostrel_mpeg_encode [options] SEQ.yuv OUT: encodes a raw YUV sequence
// (its .hdr beside it) into an MPEG-1 or MPEG-2 video stream with the MPEG
// encoder module's default settings unless options say otherwise. Prints
// every coded picture and the Y PSNR of every frame in display order and
// on average; --recon writes the reconstruction (4:2:0, display order, the
// sequence's size).
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "imaging/YUVReader.h"
#include "modules/video/mpegenc/MpegEncoder.h"
#include "platform/FileWriting.h"
#include "platform/Paths.h"
#include "platform/ReplacingFile.h"
#include "platform/StandardOutput.h"
#include "platform/TextFormat.h"

using namespace ostrel::mpegenc;

namespace {

// One row of the table that --gop is matched against. A match sets both numbers at once, so
// "IBBPBB" gives N 6 and M 3. The name is compared whole and with case, and Usage lists the same
// names, so a new row needs its name there too.
struct GopChoice {
    const char* name;
    int N, M;
};
// The module's GOP choices.
constexpr GopChoice kGops[] = {{"I only", 1, 1}, {"IBB", 3, 3},       {"I 11(P)", 12, 1},
                               {"IPP", 3, 1},    {"IBBPBB", 6, 3},    {"IBB3(PBB)", 12, 3}};

void Usage(const char* self, std::FILE* to) {
    std::fprintf(to,
                 "usage: %s [options] SEQ.yuv OUT\n"
                 "Encodes the raw sequence SEQ.yuv (header SEQ.hdr) into the MPEG video stream OUT.\n"
                 "options (defaults are the MPEG encoder module's):\n"
                 "  --mpeg1 | --mpeg2      standard (default MPEG-1)\n"
                 "  --rate MBIT            bit rate in Mbit/s (default 1.15)\n"
                 "  --gop NAME             \"I only\", \"IBB\", \"I 11(P)\", \"IPP\", \"IBBPBB\" or \"IBB3(PBB)\"\n"
                 "                         (default \"IBB3(PBB)\"), or --n N --m M\n"
                 "  --motion PELS          motion range per picture distance (default 15)\n"
                 "  --interlaced           interlaced source (MPEG-2; default progressive)\n"
                 "  --bottom-first         bottom field first (interlaced; default top first)\n"
                 "  --field-pictures       code every frame as two field pictures (interlaced)\n"
                 "  --frame-dct IPB        frame-DCT/ME flags of I, P and B pictures, e.g. 011 (default 000)\n"
                 "  --recon REC.yuv        write the reconstruction\n"
                 "  --quiet                print only the averages\n"
                 "  --help                 this text\n"
                 "Rates, GOPs and motion ranges are limited to what the module offers:\n"
                 "0.128 to 8 Mbit/s, N 1 to 12, M 1 to 3, motion 1 to 31 pels.\n"
                 "SEQ.hdr beside SEQ.yuv is a text file of one value a line (decimal, at the line's\n"
                 "start; lines starting \"/*\" are comments, empty lines are skipped):\n"
                 "  rows                   picture height in lines\n"
                 "  cols                   picture width in samples\n"
                 "  progressive            1 progressive, 0 interlaced (chroma filtering)\n"
                 "  chroma format          0 Y only, 1 4:2:2 planar, 2 4:2:0 planar, 3 4:2:2 packed (UYVY)\n"
                 "  frames                 pictures in SEQ.yuv\n"
                 "  extra bytes            optional: bytes that follow each picture\n"
                 "OUT and REC.yuv are written only when the run ends well (a run stopped at the\n"
                 "key question included), and together: when one cannot be put in place, neither\n"
                 "is. Neither may be SEQ.yuv or SEQ.hdr.\n",
                 self);
}

// A whole number within [low, high] from an option's value, or exit 2 with
// a message.
int IntOption(const char* self, const std::string& option, const std::string& text, int low, int high) {
    long long v = 0;
    const ostrel::platform::NumberRead read = ostrel::platform::ReadWholeNumber(text, low, high, &v);
    if (read == ostrel::platform::NumberRead::kNotANumber) {
        std::fprintf(stderr, "%s: %s %s: not a whole number\n", self, option.c_str(), text.c_str());
        std::exit(2);
    }
    if (read == ostrel::platform::NumberRead::kOutOfRange) {
        std::fprintf(stderr, "%s: %s %s: must be between %d and %d\n", self, option.c_str(), text.c_str(), low, high);
        std::exit(2);
    }
    // Values outside the limits have left through the exits above, and both limits are ints, so
    // the narrowing from long long keeps the value.
    return static_cast<int>(v);
}

// Works as IntOption does, with exit 2 on bad input, but ReadNumber is given no limits, so the
// range is checked here. Both ends are allowed: 0.128 and 8 pass for --rate. The unit only
// completes the message.
double NumberOption(const char* self, const std::string& option, const std::string& text, double low, double high,
                    const char* unit) {
    double v = 0.0;
    const ostrel::platform::NumberRead read = ostrel::platform::ReadNumber(text, &v);
    if (read == ostrel::platform::NumberRead::kNotANumber) {
        std::fprintf(stderr, "%s: %s %s: not a number\n", self, option.c_str(), text.c_str());
        std::exit(2);
    }
    if (read == ostrel::platform::NumberRead::kOutOfRange || v < low || v > high) {
        ostrel::platform::PrintText(stderr, "%s: %s %s: must be between %g and %g %s\n", self, option.c_str(),
                                    text.c_str(), low, high, unit);
        std::exit(2);
    }
    return v;
}

// PSNR in dB for 8-bit samples, where 65025 is 255 squared: a mean squared error of 65.025 gives
// 30 dB, and 6.5025 gives 40 dB. An error of 0 would divide by zero, so a perfect picture is shown
// as 99.99.
double Psnr(double mse) { return mse > 0 ? 10.0 * std::log10(65025.0 / mse) : 99.99; }

// What is gathered about one displayed frame until its turn to be written. showDecodingInfo adds
// to mseY and fields once per coded picture, so two field pictures leave a sum that has to be
// divided; showCodedFrame fills bytes, which stay empty without --recon, and sets complete.
struct Frame {
    std::vector<uint8_t> bytes;
    double mseY = 0;
    int fields = 0;
    bool complete = false;  // reconstructed (both fields)
};

}  // namespace

// Parses the options, refuses clashing paths, connects the two encoder hooks and then runs the
// encoding, during which the hooks print and collect the figures. Exit code 2 means the command
// line was refused, 1 that output or encoding failed.
int main(int argc, char** argv) {
    ostrel::platform::OpenStandardDescriptors();
    ostrel::platform::RemoveTemporariesOnSignals();
    MpegEncoderSettings s;
    // These defaults are also stated in Usage and have to change with it: 1150000 bit/s is its
    // 1.15 Mbit/s, and N 12 with M 3 is its "IBB3(PBB)".
    s.mpeg1 = 1;
    s.M = 3;
    s.N = 12;
    s.motionRange = 15;
    s.bitRate = 1150000.0f;
    s.progressive = 1;
    s.topFieldFirst = 1;
    s.fieldPictures = 0;
    s.framePredFrameDct[0] = s.framePredFrameDct[1] = s.framePredFrameDct[2] = 0;
    std::string recon;
    bool quiet = false;
    std::vector<std::string> files;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        // Takes the argument after the current option and moves the loop's index onto it, so that
        // the loop's own step goes on to the next option. With "--rate 4" at index 1 it returns
        // argv[2] and leaves a at 2. It must be called just once per option; a value starting with
        // "-" is taken as it is.
        auto value = [&]() -> std::string {
            if (a + 1 >= argc) {
                std::fprintf(stderr, "%s: %s needs a value\n", argv[0], arg.c_str());
                std::exit(2);
            }
            return argv[++a];
        };
        // Acts at once: arguments after it are not looked at, while an error in an earlier one has
        // already ended the run.
        if (arg == "--help" || arg == "-h") {
            Usage(argv[0], stdout);
            return ostrel::platform::FinishStandardOutput(argv[0]) ? 0 : 1;
        } else if (arg == "--mpeg1") {
            s.mpeg1 = 1;
        } else if (arg == "--mpeg2") {
            s.mpeg1 = 0;
        } else if (arg == "--rate") {
            s.bitRate = static_cast<float>(NumberOption(argv[0], arg, value(), 0.128, 8.0, "Mbit/s") * 1e6);
        } else if (arg == "--gop") {
            const std::string name = value();
            bool found = false;
            for (const GopChoice& g : kGops)
                if (name == g.name) {
                    // Options apply in the order given, so a later --n or --m changes one half of
                    // the choice: "--gop IBB --n 12" ends with N 12 and M 3.
                    s.N = g.N;
                    s.M = g.M;
                    found = true;
                }
            if (!found) {
                std::fprintf(stderr, "%s: unknown GOP \"%s\"\n", argv[0], name.c_str());
                return 2;
            }
        } else if (arg == "--n") {
            s.N = IntOption(argv[0], arg, value(), 1, 12);
        } else if (arg == "--m") {
            s.M = IntOption(argv[0], arg, value(), 1, 3);
        } else if (arg == "--motion") {
            s.motionRange = IntOption(argv[0], arg, value(), 1, 31);
        } else if (arg == "--interlaced") {
            s.progressive = 0;
        } else if (arg == "--progressive") {
            s.progressive = 1;
        } else if (arg == "--bottom-first") {
            s.topFieldFirst = 0;
        } else if (arg == "--field-pictures") {
            s.fieldPictures = 1;
        } else if (arg == "--frame-dct") {
            const std::string v = value();
            if (v.size() != 3 || v.find_first_not_of("01") != std::string::npos) {
                std::fprintf(stderr, "%s: --frame-dct takes three digits 0 or 1\n", argv[0]);
                return 2;
            }
            for (int t = 0; t < 3; ++t) s.framePredFrameDct[t] = v[t] - '0';
        } else if (arg == "--recon") {
            recon = value();
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (!arg.empty() && arg[0] == '-') {
            // Whatever starts with a dash and matched nothing above ends here, so a file with such
            // a name has to be given with a folder, as in "./-clip.yuv".
            std::fprintf(stderr, "%s: unknown option %s\n", argv[0], arg.c_str());
            Usage(argv[0], stderr);
            return 2;
        } else {
            files.push_back(arg);
        }
    }
    // File names may stand between options; only their order counts, the sequence first and OUT
    // second.
    if (files.size() != 2) {
        Usage(argv[0], stderr);
        return 2;
    }
    // Nothing is opened before the outputs are known not to be the input.
    const std::pair<const char*, std::string> outputs[] = {{"OUT", files[1]}, {"--recon", recon}};
    for (const auto& [what, output] : outputs) {
        // Without --recon its path is empty and there is nothing to compare.
        if (!output.empty() && NamesTheInput(files[0], output)) {
            std::fprintf(stderr, "%s: %s %s is the input sequence or its header; nothing written\n", argv[0], what,
                         output.c_str());
            return 2;
        }
    }
    // Both outputs are put in place at the end of the run, and one path cannot hold both the
    // stream and the reconstruction.
    if (!recon.empty() && ostrel::platform::SameDestination(recon, files[1])) {
        std::fprintf(stderr, "%s: --recon %s is OUT as well; nothing written\n", argv[0], recon.c_str());
        return 2;
    }
    // With standard output redirected onto the sequence or its header, the printed figures would
    // go into the very files being read.
    if (ostrel::platform::StandardOutputIsOneOf(std::vector<std::string>{files[0], HeaderPathFor(files[0])})) {
        std::fprintf(stderr, "%s: standard output is the input sequence or its header; nothing written\n", argv[0]);
        return 2;
    }
    s.outFile = files[1];

    MpegEncoder encoder;
    encoder.sequencePath = files[0];
    std::map<int, Frame> frames;  // by display number, until written
    // The lowest display number not written yet; the entries below it have been erased. Writing
    // relies on display numbers that start at 1 and have no gaps, since a missing number would
    // hold back the frames after it.
    int nextToWrite = 1;
    ostrel::platform::ReplacingFile rec;
    std::FILE* reconFile = nullptr;
    int reconError = 0;  // the first write to REC.yuv that failed
    double mseSum = 0;
    int frameCount = 0;

    encoder.hooks.showDecodingInfo = [&](int coded, int field, int display, char type, const float mse[3],
                                         const float snr[3], const std::string&, float bpp) {
        if (!quiet)
            ostrel::platform::PrintText(stdout, "coded %d%s display %d type %c bpp %.3f Y PSNR %.3f SNR %.2f\n",
                                        coded, field < 0 ? "" : (field == 0 ? " (first field)" : " (second field)"),
                                        display, type, bpp, Psnr(mse[0]), snr[0]);
        // The first hook to mention a display number creates its entry. The figures of a frame
        // must be added before showCodedFrame completes it: that call may print and erase the
        // entry, and figures arriving later would start a new one that is never written.
        Frame& f = frames[display];
        f.mseY += mse[0];
        ++f.fields;
    };
    // Receives a reconstructed frame, keeps its samples if they are wanted, and then writes out
    // the frames whose turn has come. If display 4 is complete before 2 and 3, it waits in the map
    // until both have been written.
    encoder.hooks.showCodedFrame = [&](const YuvPlanes& planes, int width, int, int display) {
        Frame& f = frames[display];
        // The planes' rows are width samples apart, which may exceed the sequence's own width, so
        // only the sequence's part is copied. For a 350x240 sequence in rows of 352, each luma row
        // gives 350 samples and each chroma row 175 of 176, together 126000 bytes in the order Y,
        // U, V.
        const int w = encoder.horizontal_size, h = encoder.vertical_size;
        if (!recon.empty()) {
            for (int y = 0; y < h; ++y) f.bytes.insert(f.bytes.end(), planes.Y + y * width, planes.Y + y * width + w);
            for (const uint8_t* c : {planes.U, planes.V})
                for (int y = 0; y < h / 2; ++y)
                    f.bytes.insert(f.bytes.end(), c + y * (width / 2), c + y * (width / 2) + w / 2);
        }
        f.complete = true;
        // Frames leave in display order as soon as they are complete.
        for (auto it = frames.find(nextToWrite); it != frames.end() && it->second.complete;
             it = frames.find(nextToWrite)) {
            const Frame& done = it->second;
            // The two fields of a frame hold half its lines each, so the frame's error is the mean
            // of theirs: 10 and 20 give 15. A frame coded as one picture already has its own
            // figure.
            const double mse = done.fields > 1 ? done.mseY / done.fields : done.mseY;
            if (!quiet) ostrel::platform::PrintText(stdout, "frame %d Y PSNR %.3f\n", it->first, Psnr(mse));
            mseSum += mse;
            ++frameCount;
            // After the first failed write nothing more is put into the file, but encoding goes
            // on. The error is kept and reported by the callback given to EncodeSequenceFile,
            // which then fails the run.
            if (reconFile && !reconError) reconError = rec.Put(done.bytes.data(), done.bytes.size());
            // Has to follow the last use of done and it, which both refer to this entry. Erasing
            // it also frees the samples, so the map holds only frames that still wait.
            frames.erase(it);
            ++nextToWrite;
        }
    };
    // The figures are the run's result as much as the files: a standard
    // output that cannot take them fails the run before OUT and REC.yuv
    // are put in place.
    auto printSummary = [&] {
        // The average is taken over the errors and then turned into dB, not over the PSNR values:
        // frames of 40 dB and 30 dB give about 32.6 dB, not 35. With no frames the figure is 0,
        // which avoids dividing by zero.
        ostrel::platform::PrintText(stdout, "frames: %d\naverage Y PSNR %.3f\n", frameCount,
                                    frameCount ? Psnr(mseSum / frameCount) : 0.0);
        return ostrel::platform::FinishStandardOutput(argv[0]);
    };
    // The reconstruction and the stream are one result: they take the
    // place of existing files together when the run ended well, or neither
    // does.
    if (!recon.empty()) {
        // Opened before the encoding starts, so that a place that cannot be written ends the run
        // before any work is done.
        int err = rec.Open(recon);
        // A null stream must count as an error even if errno was left at 0, hence EIO as the
        // fallback.
        if (err == 0 && !(reconFile = rec.Stream())) err = errno ? errno : EIO;
        if (err != 0) {
            std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], recon.c_str(),
                         ostrel::platform::WriteErrorReason(err).c_str());
            std::fprintf(stderr, "%s: no stream written\n", argv[0]);
            return 1;
        }
    }
    // OUT that was not there before a failed run and is there after it is
    // the new stream the pair's commit could not take away again (its
    // message names it): the run then does not say that no stream was written.
    struct stat before {};
    // Only ENOENT proves that OUT was missing. After another failure of stat, such as a folder
    // that may not be searched, it is unknown whether OUT exists, and the run keeps to the usual
    // message.
    const bool outWasMissing = ::stat(files[1].c_str(), &before) != 0 && errno == ENOENT;
    // The hooks fire during this call, so the variables they capture by reference have to live
    // until it returns. The callback has the last word on the result: returning false fails the
    // run. The last argument ties the reconstruction to the stream and is null when none was asked
    // for.
    const bool ok = EncodeSequenceFile(
        encoder, s,
        [&] {
            // reconFile serves as the flag that the reconstruction takes data; clearing it keeps
            // showCodedFrame from adding to the file once it is prepared.
            if (reconFile) {
                // Its bytes on the disk now, so that its failure is named as its own.
                reconFile = nullptr;
                // An earlier write error comes first and skips Prepare, so the message gives the
                // original cause.
                if (const int err = reconError ? reconError : rec.Prepare()) {
                    std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], recon.c_str(),
                                 ostrel::platform::WriteErrorReason(err).c_str());
                    return false;
                }
            }
            // Printed only once the reconstruction is ready, so a run that fails there shows no
            // averages.
            return printSummary();
        },
        recon.empty() ? nullptr : &rec);
    if (!ok) {
        struct stat after {};
        // If OUT was there beforehand, finding it now tells nothing about this run, so both
        // conditions are needed for this message.
        if (outWasMissing && ::stat(files[1].c_str(), &after) == 0)
            std::fprintf(stderr, "%s: the run failed; %s was left as said above\n", argv[0], files[1].c_str());
        else
            std::fprintf(stderr, "%s: no stream written\n", argv[0]);
        return 1;
    }
    return 0;
}
