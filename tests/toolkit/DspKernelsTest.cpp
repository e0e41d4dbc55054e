// Every kernel table the processor runs against the C reference on random
// inputs over the kernels' full ranges: the outputs must be identical.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "toolkit/dsp/CodecKernels.h"

namespace {

using ostrel::dsp::CodecKernels;

// The table that the vector levels are measured against. Ref() looks it up anew at each use and
// holds no state of its own, so a test may call it inside its lambda without capturing anything.
const CodecKernels& Ref() { return ostrel::dsp::ReferenceKernels(); }

// Runs `f` once for each supported level from 1 up. `f` must return void, because gtest's ASSERT
// macros return from the function they stand in. A failed ASSERT therefore ends only the current
// level's trials, and the loop goes on to the next level.
template <class F>
void ForEachLevel(F f) {
    const ostrel::dsp::KernelLevel* levels = ostrel::dsp::KernelLevels();
    for (int i = 1; i < ostrel::dsp::kKernelLevelCount; ++i) {
        // Running a table the processor does not support could stop the program with an illegal
        // instruction, so this check must come before the kernels are called.
        if (!levels[i].supported) continue;
        // Adds the level's name to any failure reported inside `f`. Most messages in the tests
        // give only the trial, which would not tell which table was wrong.
        SCOPED_TRACE(levels[i].kernels->name);
        f(*levels[i].kernels);
    }
}

TEST(DspKernelsTest, JpegForwardDctMatchesReference) {
    // The seed is fixed, so a failing trial number can be reproduced. The generator lives outside
    // the lambda and is not reset between levels, so the second level meets different noise from
    // the first.
    std::mt19937 rng(1);
    // Eight-bit samples after JPEG's level shift: 0 to 255 less 128.
    std::uniform_int_distribution<int> sample(-128, 127);
    ForEachLevel([&](const CodecKernels& k) {
        for (int trial = 0; trial < 20000; ++trial) {
            int32_t a[64], b[64];
            // In trial 2, adding i / 8 shifts the pattern by one in each row, so neighbours differ
            // downwards as well as sideways: i = 0 gives -128, i = 1 gives 127, and i = 8, just
            // below the first, gives 8 + 1 = 9, odd, so 127.
            for (int i = 0; i < 64; ++i) {
                // Extremes, checkerboards and noise.
                if (trial == 0) a[i] = -128;
                else if (trial == 1) a[i] = 127;
                else if (trial == 2) a[i] = ((i + i / 8) & 1) ? 127 : -128;
                else a[i] = sample(rng);
            }
            // The transform works in place, so the copy has to be taken before the reference runs;
            // afterwards `a` holds coefficients and no longer the input.
            std::memcpy(b, a, sizeof a);
            Ref().jpegForwardDct(a);
            k.jpegForwardDct(b);
            ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "trial " << trial;
        }
    });
}

TEST(DspKernelsTest, JpegQuantizeMatchesDivision) {
    std::mt19937 rng(2);
    std::uniform_int_distribution<int> coef(-32767, 32767);
    std::uniform_int_distribution<int> divisor(2, 8 * 32767);
    // Powers of two, their neighbours and the largest divisor, 262136: the places where replacing
    // a division by a multiplication and a shift is most likely to be off by one.
    const int32_t edges[] = {2, 3, 7, 8, 16, 255 * 8, 32767, 32768, 65535, 65536, 65537, 8 * 32767};
    ForEachLevel([&](const CodecKernels& k) {
        for (int trial = 0; trial < 20000; ++trial) {
            int32_t d[64], c[64];
            for (int i = 0; i < 64; ++i) {
                // Odd trials walk through the edge list, moved on by one place each time, so
                // within 12 odd trials each position of the block meets each edge. Even trials
                // shift a random divisor right by 0 to 16 bits, which makes small divisors common;
                // drawn evenly, they would hardly occur.
                d[i] = trial % 2 ? edges[(trial / 2 + i) % std::size(edges)] : divisor(rng) >> (rng() % 17);
                // The shift can leave 0 or 1 (100000 >> 16 is 1). Such values are raised to 2, the
                // smallest divisor this test uses.
                if (d[i] < 2) d[i] = 2;
                // Every third trial holds only values at the ends of the range: ±32767 at even
                // positions and ±32766 at odd ones, with random signs. The period of 3 against the
                // period of 2 for the divisors lets extreme coefficients meet both kinds of
                // divisor.
                c[i] = trial % 3 == 0 ? ((rng() & 1) ? 32767 - i % 2 : -32767 + i % 2) : coef(rng);
            }
            ostrel::dsp::QuantDivisors q;
            // Both kernels get the same prepared divisors, so a mismatch below comes from the
            // quantizing itself and not from this preparation.
            ostrel::dsp::MakeQuantDivisors(d, q);
            int16_t a[64], b[64];
            Ref().jpegQuantize(c, q, a);
            k.jpegQuantize(c, q, b);
            ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "trial " << trial;
        }
    });
}

TEST(DspKernelsTest, JpegInverseDctMatchesReference) {
    std::mt19937 rng(6);
    std::uniform_int_distribution<int> full(-32768, 32767), coded(-2048, 2047);
    ForEachLevel([&](const CodecKernels& k) {
        for (int trial = 0; trial < 50000; ++trial) {
            // Full 16-bit range (corrupt streams), the extremes, valid
            // streams' range and sparse blocks (the reference's shortcuts).
            int16_t c[64] = {};
            // Trial 0 is all 32767 and trial 1 all -32768. In trials 2 and 3 the sign alternates
            // along the row: i ^ 2 keeps the parity of i, so odd positions are positive, and i ^ 3
            // flips it, so even ones are.
            if (trial < 4) {
                for (int i = 0; i < 64; ++i)
                    c[i] = static_cast<int16_t>(trial == 0 ? 32767 : trial == 1 ? -32768 : ((i ^ trial) & 1) ? 32767 : -32768);
            } else if (trial % 5 == 0) {
                for (int16_t& v : c) v = static_cast<int16_t>(full(rng));
            } else if (trial % 5 == 1) {
                for (int16_t& v : c) v = static_cast<int16_t>(coded(rng));
            } else if (trial % 5 == 2) {
                // Where the vector versions leave 32-bit lanes: a row with only
                // its first coefficient c passes 4c to the second pass in every
                // column, so rows of c = +-8769 (4c = 35076, within the limit)
                // or +-8770 (35080, beyond it), in every sign pattern, give
                // the second pass's largest sums on either side of 2^31.
                const int pattern = (trial / 5) % 256, magnitude = 8769 + (trial / 5 / 256) % 2;
                // Bit r of the pattern gives the sign of row r. Trial 7 has trial / 5 = 1, so row
                // 0 is 8769 and the others -8769; trial 1287 has 257, the same pattern with 8770.
                // The 512 combinations repeat after 2560 trials, so 50000 trials cover them all.
                for (int r = 0; r < 8; ++r) c[8 * r] = static_cast<int16_t>((pattern >> r) & 1 ? magnitude : -magnitude);
            } else if (trial % 5 == 3) {
                // A single coefficient anywhere: DC-only blocks and lone terms.
                c[rng() % (trial % 2 ? 64 : 1)] = static_cast<int16_t>(full(rng));
            } else {
                // Up to three coefficients besides the first. Positions may repeat or hit index 0,
                // so c[0] is set last to make sure that it gets its full-range value.
                const int n = static_cast<int>(rng() % 4);
                for (int i = 0; i < n; ++i) c[rng() % 64] = static_cast<int16_t>(coded(rng));
                c[0] = static_cast<int16_t>(full(rng));
            }
            // The stride is 12 while a block is 8 wide, which leaves four spare bytes in each row.
            // Both buffers start out filled with 7 and are compared whole, so a vector store that
            // runs past the eighth column shows up as a difference.
            uint8_t a[8 * 12], b[8 * 12];
            std::memset(a, 7, sizeof a);
            std::memset(b, 7, sizeof b);
            Ref().jpegInverseDct(c, a, 12);
            k.jpegInverseDct(c, b, 12);
            ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "trial " << trial;
        }
    });
}

TEST(DspKernelsTest, MpegIdctMatchesReference) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> full(-32768, 32767), coded(-2048, 2047);
    ForEachLevel([&](const CodecKernels& k) {
        for (int trial = 0; trial < 30000; ++trial) {
            int16_t a[64] = {};
            // Full 16-bit range, the coded range, and sparse blocks that take
            // the reference's DC-only shortcuts.
            if (trial % 3 == 0) {
                for (int16_t& v : a) v = static_cast<int16_t>(full(rng));
            } else if (trial % 3 == 1) {
                for (int16_t& v : a) v = static_cast<int16_t>(coded(rng));
            } else {
                // With n = 0 only the first coefficient can be nonzero, and with 1 to 3 some rows
                // and columns stay empty while others do not, so shortcut and full paths meet in
                // one block.
                const int n = static_cast<int>(rng() % 4);
                for (int i = 0; i < n; ++i) a[rng() % 64] = static_cast<int16_t>(coded(rng));
                a[0] = static_cast<int16_t>(coded(rng));
            }
            // This transform also overwrites its input, hence a second copy made before either
            // kernel runs.
            int16_t b[64];
            std::memcpy(b, a, sizeof a);
            Ref().mpegIdct(a);
            k.mpegIdct(b);
            ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "trial " << trial;
        }
        // The extremes of 16 bits, where the rotation's products leave 32 bits.
        for (int trial = 0; trial < 20000; ++trial) {
            int16_t a[64], b[64];
            // Zero, 32767 and -32768 come up about equally often. The zeros matter: they let
            // single products of an extreme value stand alone as well as add up or cancel.
            for (int16_t& v : a) v = static_cast<int16_t>(rng() % 3 == 0 ? 0 : rng() % 2 ? 32767 : -32768);
            std::memcpy(b, a, sizeof a);
            Ref().mpegIdct(a);
            k.mpegIdct(b);
            ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "extreme trial " << trial;
        }
    });
}

TEST(DspKernelsTest, MpegPredictionMatchesReferenceAtFrameEdges) {
    std::mt19937 rng(4);
    constexpr int kW = 48, kH = 48;
    std::vector<uint8_t> frame(kW * kH);
    for (uint8_t& v : frame) v = static_cast<uint8_t>(rng());
    // Scatters up to 64 samples of 0 and 255 over the noise, so that rounding and averaging also
    // meet the ends of the sample range.
    for (int i = 0; i < 64; ++i) frame[rng() % frame.size()] = (i & 1) ? 255 : 0;
    ForEachLevel([&](const CodecKernels& k) {
        for (int w : {16, 8, 4})
            for (int h : {16, 8, 4})
                for (int mode = 0; mode < 4; ++mode)
                    for (bool average : {false, true})
                        for (int trial = 0; trial < 40; ++trial) {
                            // The low bit of the mode asks for a half-sample step to the right,
                            // the high bit for one down. Each needs one more column or row of
                            // source. For w = 16 and hx = 1, trial 0 takes x = 48 - 16 - 1 = 31,
                            // so the area covers columns 31 to 47, the frame's last.
                            const int hx = mode & 1, hy = mode >> 1;
                            // Up to the last column and row the area may read.
                            const int x = trial == 0 ? kW - w - hx : static_cast<int>(rng() % (kW - w - hx + 1));
                            // The + 1 makes the last allowed row a possible draw, since the
                            // remainder stays below its divisor.
                            const int y = trial == 0 ? kH - h - hy : static_cast<int>(rng() % (kH - h - hy + 1));
                            uint8_t a[16 * 16], b[16 * 16];
                            // The destination starts as noise because the averaging kernels mix
                            // the prediction with what is already there. For blocks smaller than
                            // 16x16 it also reveals writes outside the block, as the whole buffer
                            // is compared.
                            for (uint8_t& v : a) v = static_cast<uint8_t>(rng());
                            std::memcpy(b, a, sizeof a);
                            const uint8_t* src = frame.data() + y * kW + x;
                            (average ? Ref().mpegAverage : Ref().mpegPut)[mode](a, 16, src, kW, w, h);
                            (average ? k.mpegAverage : k.mpegPut)[mode](b, 16, src, kW, w, h);
                            ASSERT_EQ(0, std::memcmp(a, b, sizeof a))
                                << w << "x" << h << " mode " << mode << " average " << average;
                        }
    });
}

TEST(DspKernelsTest, BlocksAndSadMatchReference) {
    std::mt19937 rng(5);
    // Even trials use the range of ordinary residuals and odd trials all 16-bit values, where
    // adding to a sample must saturate in the same way as the reference.
    std::uniform_int_distribution<int> full(-32768, 32767), residual(-256, 255);
    ForEachLevel([&](const CodecKernels& k) {
        for (int trial = 0; trial < 5000; ++trial) {
            int16_t block[64];
            for (int16_t& v : block) v = static_cast<int16_t>(trial % 2 ? full(rng) : residual(rng));
            uint8_t a[8 * 10], b[8 * 10];
            for (uint8_t& v : a) v = static_cast<uint8_t>(rng());
            std::memcpy(b, a, sizeof a);
            Ref().mpegAddBlock(a, 10, block);
            k.mpegAddBlock(b, 10, block);
            ASSERT_EQ(0, std::memcmp(a, b, sizeof a));
            // Goes on with the buffers left by the add. They are known to be equal at this point,
            // so the two spare bytes in each row of 10 still serve as a check on stores that are
            // too wide.
            Ref().mpegPutBlock(a, 10, block);
            k.mpegPutBlock(b, 10, block);
            ASSERT_EQ(0, std::memcmp(a, b, sizeof a));

            // The two strides differ from each other and from the width of 16, so a kernel that
            // swaps them or assumes packed rows gives another sum.
            uint8_t p[20 * 16], q[24 * 16];
            for (uint8_t& v : p) v = static_cast<uint8_t>(trial % 7 == 0 ? 255 : rng());
            for (uint8_t& v : q) v = static_cast<uint8_t>(trial % 7 == 0 ? 0 : rng());
            ASSERT_EQ(Ref().sad16(p, 20, q, 24), k.sad16(p, 20, q, 24));
        }
        uint8_t white[16 * 16], black[16 * 16] = {};
        std::memset(white, 255, sizeof white);
        // The largest sum a 16x16 block can give, 65280, checked as an absolute value as well as
        // against the reference. A narrower running total inside the kernel would overflow first
        // here.
        EXPECT_EQ(255u * 256u, k.sad16(white, 16, black, 16));
    });
}

// Every block shape of the motion searches, odd heights too, alone and as a
// row of candidates; the areas end at the end of their buffers, so a wider
// read is caught under the sanitizer.
TEST(DspKernelsTest, BlockSadMatchesDirectSumsForEveryShape) {
    std::mt19937 rng(6);
    ForEachLevel([&](const CodecKernels& k) {
        for (int w : {4, 8, 16})
            for (int h : {0, 1, 2, 3, 4, 5, 7, 8, 16, 17})
                for (int trial = 0; trial < 30; ++trial) {
                    // From 1 to 20 candidates, so that a kernel handling several at a time also
                    // has to deal with leftovers.
                    const int count = 1 + static_cast<int>(rng() % 20);
                    const int as = w + count + static_cast<int>(rng() % 9), bs = w + static_cast<int>(rng() % 9);
                    // The last row is cut off right after the last candidate's samples instead of
                    // being filled to the stride. With w = 4, h = 3, count = 5 and a stride of 10
                    // that is 2 * 10 + 4 + 5 - 1 = 28 bytes. A height of 0 needs no samples, and
                    // its sums must be 0.
                    std::vector<uint8_t> a(h ? static_cast<size_t>(h - 1) * as + w + count - 1 : 0);
                    std::vector<uint8_t> b(h ? static_cast<size_t>(h - 1) * bs + w : 0);
                    for (uint8_t& v : a) v = static_cast<uint8_t>(trial % 5 == 0 ? 255 : rng());
                    for (uint8_t& v : b) v = static_cast<uint8_t>(trial % 5 == 0 ? 0 : rng());
                    std::vector<uint32_t> row(count);
                    k.sadRow(a.data(), as, b.data(), bs, w, h, count, row.data());
                    for (int x = 0; x < count; ++x) {
                        // The expected value is summed here sample by sample and not taken from
                        // the reference table. The bytes are promoted to int before the
                        // subtraction, so a negative difference reaches std::abs intact.
                        uint32_t expected = 0;
                        for (int r = 0; r < h; ++r)
                            for (int c = 0; c < w; ++c) expected += std::abs(a[r * as + x + c] - b[r * bs + c]);
                        ASSERT_EQ(expected, row[x]) << w << "x" << h << " candidate " << x;
                        // The single-block kernel is tried on the last candidate, because that
                        // block ends exactly where the buffer ends: it starts at count - 1 and its
                        // last row is w long.
                        if (x == count - 1) {
                            ASSERT_EQ(expected, k.sadBlock(a.data() + x, as, b.data(), bs, w, h)) << w << "x" << h;
                        }
                    }
                }
    });
}

// Each of the block's rows is a buffer of its own, 8 samples long from the
// column read, so a wider read is caught under the sanitizer.
TEST(DspKernelsTest, JpegForwardBlockMatchesReference) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> divisor(2, 8 * 32767);
    ForEachLevel([&](const CodecKernels& k) {
        for (int trial = 0; trial < 20000; ++trial) {
            // Starting columns 0 to 4 make the kernel honour the column offset and read from
            // unaligned addresses.
            const int col = static_cast<int>(rng() % 5);
            std::vector<std::vector<uint8_t>> storage(8, std::vector<uint8_t>(col + 8));
            const uint8_t* rows[8];
            for (int r = 0; r < 8; ++r) {
                for (int c = 0; c < col + 8; ++c) {
                    // Pattern 0 is a checkerboard of 0 and 255, pattern 1 a flat block and the
                    // other two are noise. The flat block is black in trial 1 and white in trial
                    // 5, where bit 2 of the trial is set.
                    const int pattern = trial % 4;
                    storage[r][c] = static_cast<uint8_t>(pattern == 0   ? ((r + c) & 1) * 255
                                                         : pattern == 1 ? (trial & 4 ? 255 : 0)
                                                                        : rng());
                }
                rows[r] = storage[r].data();
            }
            int32_t d[64];
            for (int32_t& v : d) v = trial % 3 == 0 ? 8 : std::max(2, divisor(rng) >> (rng() % 17));
            ostrel::dsp::QuantDivisors q;
            ostrel::dsp::MakeQuantDivisors(d, q);
            int16_t a[64], b[64];
            Ref().jpegForwardBlock(rows, col, q, a);
            k.jpegForwardBlock(rows, col, q, b);
            ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "trial " << trial;
        }
    });
}

// Blocks of every density: empty, one coefficient anywhere, sparse, full,
// long zero runs, the last coefficient set, values over the 16-bit range.
void RandomBlock(std::mt19937& rng, int trial, int16_t block[64]) {
    // The full range reaches values that valid streams would not hold; the small one gives the
    // short codes that typical blocks consist of.
    std::uniform_int_distribution<int> full(-32768, 32767), small(-40, 40);
    // The size is written out because an array parameter is really a pointer, so sizeof block
    // would be the size of that pointer. Cases 0, 1, 2 and the default rely on the block being
    // zero from here on.
    std::memset(block, 0, 64 * sizeof(int16_t));
    switch (trial % 6) {
        case 0: break;
        case 1: block[rng() % 64] = static_cast<int16_t>(full(rng)); break;
        case 2:
            for (int i = 0, n = static_cast<int>(rng() % 6); i < n; ++i) block[rng() % 64] = static_cast<int16_t>(small(rng));
            break;
        case 3:
            for (int i = 0; i < 64; ++i) block[i] = static_cast<int16_t>(full(rng));
            break;
        case 4:
            for (int i = 0; i < 64; ++i) block[i] = static_cast<int16_t>(rng() % 3 ? 0 : small(rng));
            // A nonzero last coefficient means the block ends without an end-of-block symbol.
            // Trial 4 puts 1 there, and trial 10, with bit 3 set, puts -32768.
            block[63] = static_cast<int16_t>(trial & 8 ? -32768 : 1);
            break;
        default:
            block[0] = static_cast<int16_t>(full(rng));
            // The index runs from 17 to 63, so at least the 16 coefficients from 1 to 16 are zero,
            // which is long enough to need JPEG's separate symbol for sixteen zeros. The | 1 makes
            // the value odd and so never zero: -40 becomes -39.
            block[17 + rng() % 47] = static_cast<int16_t>(small(rng) | 1);
    }
}

TEST(DspKernelsTest, JpegNonzeroMaskMatchesReference) {
    std::mt19937 rng(8);
    ForEachLevel([&](const CodecKernels& k) {
        for (int trial = 0; trial < 20000; ++trial) {
            int16_t block[64];
            RandomBlock(rng, trial, block);
            ASSERT_EQ(Ref().jpegNonzeroMask(block), k.jpegNonzeroMask(block)) << "trial " << trial;
        }
    });
}

// Random code tables with codes up to 16 bits and symbols without a code,
// any pending bits before the block, any DC difference; the output buffer
// ends kJpegBlockMaxBytes after the writer's position.
TEST(DspKernelsTest, JpegHuffmanBlockMatchesReference) {
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> full(-32768, 32767);
    ostrel::dsp::JpegHuffmanCodes tables[2];
    for (auto& table : tables)
        for (uint32_t& e : table.entry) {
            // About one symbol in eight has length 0, which stands for having no code; the others
            // get 1 to 16 bits.
            const uint32_t length = rng() % 8 == 0 ? 0 : 1 + rng() % 16;
            // A quarter of the codes are all ones, to make 0xFF bytes, and the zero stuffed after
            // them, frequent. The codes need not form a decodable set, as nothing here decodes
            // them.
            const uint32_t code = length ? (rng() % 4 == 0 ? (1u << length) - 1 : rng() & ((1u << length) - 1)) : 0;
            // The code sits above the low eight bits, which hold its length: five ones become 31
            // << 8 | 5, or 0x1F05.
            e = code << 8 | length;
        }
    ForEachLevel([&](const CodecKernels& k) {
        for (int trial = 0; trial < 20000; ++trial) {
            int16_t block[64];
            RandomBlock(rng, trial, block);
            const int32_t lastDc = full(rng);
            const int pending = static_cast<int>(rng() % 32);
            // Only the low `pending` bits may be set at the start. For 3 pending bits the mask is
            // 7, and for none it is 0, which gives an empty buffer.
            const uint64_t start = (uint64_t{rng()} << 32 | rng()) & ((uint64_t{1} << pending) - 1);
            // Both vectors start as zeros and are compared to their full length below, so bytes
            // stored beyond the final position count as well.
            std::vector<uint8_t> outA(ostrel::dsp::kJpegBlockMaxBytes), outB(ostrel::dsp::kJpegBlockMaxBytes);
            ostrel::dsp::JpegBitWriter a{start, pending, outA.data()}, b{start, pending, outB.data()};
            Ref().jpegHuffmanBlock(block, lastDc, tables[0], tables[1], a);
            k.jpegHuffmanBlock(block, lastDc, tables[0], tables[1], b);
            ASSERT_EQ(a.next - outA.data(), b.next - outB.data()) << "trial " << trial;
            ASSERT_EQ(a.bits, b.bits) << "trial " << trial;
            // Only the top bit of `missing` is the flag. The lower bits may differ between kernels
            // and are left out of the comparison.
            ASSERT_EQ(a.missing >> 31, b.missing >> 31) << "trial " << trial;
            // Bits above the pending count have no meaning for the next block, so they are masked
            // off first. The counts were asserted equal just before, so one mask suits both
            // writers.
            const uint64_t low = (uint64_t{1} << a.bits) - 1;
            ASSERT_EQ(a.buffer & low, b.buffer & low) << "trial " << trial;
            ASSERT_EQ(outA, outB) << "trial " << trial;
        }
    });
}

// A block whose symbols all have codes leaves the flag clear; one symbol
// without a code (the DC category, an AC run/size, the end of block) sets it.
TEST(DspKernelsTest, JpegHuffmanBlockFlagsASymbolWithoutACode) {
    ostrel::dsp::JpegHuffmanCodes all;
    // Every symbol starts with the three-bit code 101, so an entry set to zero later is the only
    // one without a code.
    for (uint32_t& e : all.entry) e = 0x5u << 8 | 3;
    int16_t block[64] = {};
    block[0] = 3;   // DC category 2
    block[5] = -1;  // AC symbol 0x41 (run 4, size 1), then the end of block
    // One run: the entry `symbol` is removed from the DC table or the AC table, as `dcTable` says,
    // and `flagged` tells whether the block uses that symbol.
    struct Case {
        const char* name;
        bool dcTable;
        int symbol;
        bool flagged;
    };
    // The first case removes DC category 12 and the last AC symbol 0x42. This block needs neither,
    // so the flag has to stay clear: a gap in a table matters only when it is used.
    const Case cases[] = {{"complete", true, 0x0C, false}, {"dc category", true, 0x02, true},
                          {"ac run/size", false, 0x41, true}, {"end of block", false, 0x00, true},
                          {"unused symbol", false, 0x42, false}};
    ForEachLevel([&](const CodecKernels& k) {
        for (const Case& c : cases) {
            ostrel::dsp::JpegHuffmanCodes dc = all, ac = all;
            (c.dcTable ? dc : ac).entry[c.symbol] = 0;
            std::vector<uint8_t> out(ostrel::dsp::kJpegBlockMaxBytes);
            // A new writer for each case, so a flag raised by one case cannot carry over into the
            // next.
            ostrel::dsp::JpegBitWriter w{0, 0, out.data()};
            k.jpegHuffmanBlock(block, 0, dc, ac, w);
            EXPECT_EQ(c.flagged, (w.missing >> 31) != 0) << k.name << ": " << c.name;
        }
    });
}

// The longest block there is: 16-bit codes of all ones, every value of the
// largest category with all-one bits, 31 pending one bits before it: every
// byte is 0xFF and stuffed, and all of it fits the room a block is given.
TEST(DspKernelsTest, JpegHuffmanBlockWorstCaseFitsItsRoom) {
    ostrel::dsp::JpegHuffmanCodes ones;
    for (uint32_t& e : ones.entry) e = 0xFFFFu << 8 | 16;
    int16_t block[64];
    for (int16_t& v : block) v = -32768;
    // Takes a table as its argument so that the reference can be held to the same fixed numbers.
    // The other tests only compare against it and would not notice if both sides wrote too much.
    auto check = [&](const CodecKernels& k) {
        std::vector<uint8_t> out(ostrel::dsp::kJpegBlockMaxBytes);
        ostrel::dsp::JpegBitWriter w{0x7FFFFFFF, 31, out.data()};
        k.jpegHuffmanBlock(block, 0, ones, ones, w);
        const ptrdiff_t written = w.next - out.data();
        // 31 + 64 * (16 + 15) bits: 62 whole words out, every byte with its
        // stuffed zero, 31 bits left pending.
        EXPECT_EQ(2 * 4 * 62, written);
        EXPECT_EQ(31, w.bits);
        // Asks for four bytes to spare after the last word: 496 written plus 4 is 500, which must
        // still lie within the room.
        EXPECT_LE(written + 4, ostrel::dsp::kJpegBlockMaxBytes);
        for (ptrdiff_t i = 0; i < written; ++i) ASSERT_EQ(i % 2 ? 0x00 : 0xFF, out[i]) << i;
    };
    // Called separately because ForEachLevel starts above level 0.
    check(Ref());
    ForEachLevel(check);
}

TEST(DspKernelsTest, FloatToSamplesMatchesReference) {
    std::mt19937 rng(10);
    // Values around truncation to zero and the 256 wrap, both sides of the 32-bit integer limits,
    // and inputs with no integer value at all.
    const float odd[] = {-0.0f, 0.99f, -0.99f, 255.5f, 256.0f, -1.0f, -129.7f, 65791.0f, 2147483520.0f,
                         2147483648.0f, -2147483648.0f, -2147483520.0f, 1e30f, -1e30f,
                         std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min()};
    ForEachLevel([&](const CodecKernels& k) {
        for (int trial = 0; trial < 300; ++trial) {
            // The first 70 trials use their own number as the length, so all lengths from 0 to 69
            // occur and each possible leftover after the vector part is tried. Later ones are
            // random, up to 499.
            const size_t count = trial < 70 ? static_cast<size_t>(trial) : rng() % 500;
            std::vector<float> in(count);
            // Three values in four are multiples of 1/64 from -781.25 to about 781.23, well
            // outside 0 to 255 on both sides; the rest come from the list above.
            for (float& v : in)
                v = rng() % 4 == 0 ? odd[rng() % std::size(odd)] : static_cast<float>(static_cast<int>(rng() % 100000) - 50000) / 64.0f;
            std::vector<uint8_t> a(count), b(count);
            Ref().floatToSamples(in.data(), a.data(), count);
            k.floatToSamples(in.data(), b.data(), count);
            ASSERT_EQ(a, b) << "trial " << trial;
        }
    });
    uint8_t out[5];
    const float in[5] = {3.7f, -3.7f, 511.0f, std::numeric_limits<float>::quiet_NaN(), 1e20f};
    Ref().floatToSamples(in, out, 5);
    // Fixes the rule itself: cut towards zero, then keep the low eight bits. -3.7 becomes -3 and
    // so 253, and 511 becomes 255. NaN and 1e20 give 0, where a plain C++ cast would be undefined.
    EXPECT_EQ((std::vector<int>{3, 253, 255, 0, 0}), std::vector<int>(out, out + 5));
}

TEST(DspKernelsTest, TheEnvironmentCanForceTheReference) {
    const ostrel::dsp::KernelLevel* levels = ostrel::dsp::KernelLevels();
    EXPECT_TRUE(levels[0].supported);
    // Ends as the highest supported level, since later entries replace earlier ones. Level 0,
    // required just above, is the fallback.
    const CodecKernels* best = levels[0].kernels;
    for (int i = 1; i < ostrel::dsp::kKernelLevelCount; ++i)
        if (levels[i].supported) best = levels[i].kernels;
    // Addresses are compared, so the choice must return the very table and not an equal copy. Any
    // word such as "yes" forces the reference just as "1" does.
    EXPECT_EQ(&ostrel::dsp::ChooseKernels("1"), &Ref());
    EXPECT_EQ(&ostrel::dsp::ChooseKernels("yes"), &Ref());
    // "0" counts as not asking, and so does a null pointer, which is what getenv returns for a
    // variable that is not set.
    EXPECT_EQ(&ostrel::dsp::ChooseKernels("0"), best);
    EXPECT_EQ(&ostrel::dsp::ChooseKernels(""), best);
    EXPECT_EQ(&ostrel::dsp::ChooseKernels(nullptr), best);
}

}  // namespace
