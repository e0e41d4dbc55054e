// ldecod84's syntax analyser on its own: its code tables, the CABAC
// engine against the standard's encoder, and tiny streams built here bit by
// bit whose records are worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "modules/video/h264/programs/analyser/BitReader.h"
#include "modules/video/h264/programs/analyser/CabacEngine.h"
#include "modules/video/h264/programs/analyser/CavlcTables.h"
#include "modules/video/h264/programs/analyser/H264Analyser.h"
#include "modules/video/h264/programs/analyser/ResidualBlock.h"

using namespace h264an;

namespace {

// Each table is a prefix code; total_zeros and run_before use every code word.
TEST(AnalyserTables, VariableLengthCodesArePrefixFree) {
    auto check = [](VlcSource s, bool complete, const std::string& name) {
        double kraft = 0;
        for (int i = 0; i < s.count; ++i) {
            if (!s.len[i]) continue;
            kraft += std::ldexp(1.0, -s.len[i]);
            for (int j = 0; j < s.count; ++j) {
                if (i == j || !s.len[j] || s.len[j] < s.len[i]) continue;
                EXPECT_NE(s.code[j] >> (s.len[j] - s.len[i]), s.code[i]) << name << ": code " << i << " prefixes " << j;
            }
        }
        EXPECT_LE(kraft, 1.0) << name;
        if (complete) {
            EXPECT_DOUBLE_EQ(kraft, 1.0) << name;
        }
    };
    for (int t = 0; t < 4; ++t) check(CoeffTokenSource(t), false, "coeff_token " + std::to_string(t));
    for (int t = 1; t <= 15; ++t) check(TotalZerosSource(t), t > 1, "total_zeros " + std::to_string(t));
    for (int t = 1; t <= 3; ++t) check(ChromaDcTotalZerosSource(t), true, "chroma DC total_zeros " + std::to_string(t));
    for (int z = 1; z <= 7; ++z) check(RunBeforeSource(z), z < 7, "run_before " + std::to_string(z));
    for (const uint8_t* cbp : {kIntraCbp, kInterCbp}) {
        std::vector<int> seen(48, 0);
        for (int k = 0; k < 48; ++k) ++seen[cbp[k]];
        EXPECT_EQ(seen, std::vector<int>(48, 1));
    }
}

// The initialisation table: every context of a progressive 4:2:0 slice, for
// I slices and the three cabac_init_idc, with entries checked against the
// standard's tables here and there, and the states they give.
TEST(AnalyserCabac, ContextInitialisationTable) {
    static_assert(kCabacContexts == 460);
    struct Entry {
        int table, context, m, n;
    };
    const Entry entries[] = {
        {0, 0, 20, -15}, {0, 10, 7, 51},   {0, 60, 0, 41},  {0, 63, 0, 63},  {0, 64, -9, 83}, {0, 68, 13, 41},
        {0, 69, 3, 62},  {0, 399, 31, 21}, {0, 401, 25, 50}, {1, 11, 23, 33}, {1, 23, 17, 50}, {2, 11, 22, 25},
        {3, 11, 29, 16}, {1, 40, -3, 69},  {3, 60, 0, 41},
    };
    for (const Entry& e : entries) {
        EXPECT_EQ(CabacInitTable(e.table)[e.context][0], e.m) << e.table << " " << e.context;
        EXPECT_EQ(CabacInitTable(e.table)[e.context][1], e.n) << e.table << " " << e.context;
    }
    // preCtxState = clip(1, 126, (m * qp >> 4) + n): mb_qp_delta's (0, 41) is state 22 with MPS 0;
    // I mb_type's (-28, 127) at QP 51 is preCtxState 37, state 26 with MPS 0; at QP 0 126, state 62 with MPS 1.
    CabacContext ctx[kCabacContexts];
    InitCabacContexts(ctx, 0, 26);
    EXPECT_EQ(ctx[60], (63 - 41) << 1);
    InitCabacContexts(ctx, 0, 51);
    EXPECT_EQ(ctx[6], (63 - ((-28 * 51 >> 4) + 127)) << 1);
    InitCabacContexts(ctx, 0, 0);
    EXPECT_EQ(ctx[6], (126 - 64) << 1 | 1);
    // The range table falls along each row and down each column, ending in 6..9 and the 2 kept for termination.
    for (int s = 0; s < 63; ++s)
        for (int q = 0; q < 4; ++q) {
            if (q < 3) {
                EXPECT_LT(kCabacRangeLps[s][q], kCabacRangeLps[s][q + 1]);
            }
            if (s < 62) {
                EXPECT_GE(kCabacRangeLps[s][q], kCabacRangeLps[s + 1][q]);
            }
        }
    EXPECT_EQ(kCabacRangeLps[63][0], 2);
}

// The standard's arithmetic encoder, bit by bit: the reference the engine
// must invert.
class CabacReferenceEncoder {
public:
    std::vector<int> bits;
    void Decision(CabacContext& c, int bin) {
        const int state = c >> 1, mps = c & 1;
        const int lps = kCabacRangeLps[state][(range_ >> 6) & 3];
        range_ -= lps;
        if (bin != mps) {
            low_ += range_, range_ = lps;
            c = uint8_t(kCabacNextStateLps[state] << 1 | (state == 0 ? 1 - mps : mps));
        } else {
            c = uint8_t(std::min(state + 1, 62) << 1 | mps);
        }
        Renorm();
    }
    void Bypass(int bin) {
        low_ <<= 1;
        if (bin) low_ += range_;
        if (low_ >= 1024) Put(1), low_ -= 1024;
        else if (low_ < 512) Put(0);
        else low_ -= 512, ++outstanding_;
    }
    void Terminate(int bin) {
        range_ -= 2;
        if (!bin) return Renorm();
        low_ += range_;
        range_ = 2;
        Renorm();
        Put((low_ >> 9) & 1);
        bits.push_back((low_ >> 8) & 1);
        bits.push_back(1);
    }
    void Restart() { low_ = 0, range_ = 510, outstanding_ = 0, first_ = true; }

private:
    void Put(int b) {
        if (!first_) bits.push_back(b);
        first_ = false;
        for (; outstanding_ > 0; --outstanding_) bits.push_back(1 - b);
    }
    void Renorm() {
        while (range_ < 256) {
            if (low_ < 256) Put(0);
            else if (low_ >= 512) low_ -= 512, Put(1);
            else low_ -= 256, ++outstanding_;
            range_ <<= 1, low_ <<= 1;
        }
    }
    int low_ = 0, range_ = 510, outstanding_ = 0;
    bool first_ = true;
};

// Random runs of decisions (on skewed and fair contexts), bypass bins and
// terminating bins, with a PCM-like stop, raw bytes and a new start in the
// middle, encoded by the standard's encoder: the engine decodes every bin,
// the raw bytes sit where its position says, and after the last
// terminating bin it has read exactly to the end of the encoder's bits, for
// lengths from a few bytes (every read near the end of the data) to
// thousands.
TEST(AnalyserCabac, EngineInvertsTheStandardEncoder) {
    std::mt19937 rng(7);
    for (int run = 0; run < 300; ++run) {
        const int count = run < 100 ? 1 + run : int(rng() % 20000);
        const int restartAt = int(rng() % unsigned(count + 1));
        struct Op {
            int kind, context, bin;  // kind 0 decision, 1 bypass, 2 terminate 0
            CabacContext after = 0;  // the decision's context after the encoder's step
        };
        std::vector<Op> ops;
        for (int k = 0; k < count; ++k) {
            const int kind = rng() % 10 < 7 ? 0 : rng() % 10 < 8 ? 1 : 2;
            const int context = int(rng() % 8);
            // Contexts 0..5 lean to 0 or 1 by their number; 6 and 7 are fair.
            const int bin = kind == 2 ? 0 : context < 6 ? int(rng() % 100 < unsigned(10 + context * 16)) : int(rng() % 2);
            ops.push_back({kind, context, bin});
        }
        CabacReferenceEncoder enc;
        CabacContext encCtx[8], decCtx[8];
        for (int c = 0; c < 8; ++c) encCtx[c] = decCtx[c] = uint8_t(((c * 9) % 63) << 1 | (c & 1));
        size_t rawAt = 0;
        const uint8_t raw[3] = {0x00, 0xa5, 0xff};
        for (int k = 0; k <= count; ++k) {
            if (k == restartAt) {
                enc.Terminate(1);
                while (enc.bits.size() % 8) enc.bits.push_back(0);
                rawAt = enc.bits.size() / 8;
                for (const uint8_t b : raw)
                    for (int i = 7; i >= 0; --i) enc.bits.push_back((b >> i) & 1);
                enc.Restart();
            }
            if (k == count) break;
            Op& o = ops[size_t(k)];
            if (o.kind == 0) enc.Decision(encCtx[o.context], o.bin), o.after = encCtx[o.context];
            else if (o.kind == 1) enc.Bypass(o.bin);
            else enc.Terminate(0);
        }
        enc.Terminate(1);
        const size_t endBits = enc.bits.size();
        std::vector<uint8_t> bytes((endBits + 7) / 8);
        for (size_t i = 0; i < endBits; ++i) bytes[i / 8] |= uint8_t(enc.bits[i] << (7 - i % 8));

        SCOPED_TRACE(testing::Message() << "run " << run << ", " << count << " bins, restart at " << restartAt);
        CabacEngine dec;
        ASSERT_TRUE(dec.Start(bytes.data(), bytes.size(), 0));
        for (int k = 0; k <= count; ++k) {
            if (k == restartAt) {
                ASSERT_EQ(dec.Terminate(), 1);
                const size_t at = (dec.Position() + 7) / 8;
                ASSERT_EQ(at, rawAt);
                ASSERT_EQ(std::vector<uint8_t>(bytes.begin() + long(at), bytes.begin() + long(at) + 3),
                          std::vector<uint8_t>(std::begin(raw), std::end(raw)));
                ASSERT_TRUE(dec.Start(bytes.data(), bytes.size(), at + 3));
            }
            if (k == count) break;
            const Op& o = ops[size_t(k)];
            const int bin = o.kind == 0 ? dec.Decision(decCtx[o.context]) : o.kind == 1 ? dec.Bypass() : dec.Terminate();
            ASSERT_EQ(bin, o.bin) << "bin " << k << " kind " << o.kind;
            if (o.kind == 0) {
                ASSERT_EQ(decCtx[o.context], o.after);
            }
        }
        ASSERT_EQ(dec.Terminate(), 1);
        EXPECT_EQ(dec.Position(), endBits);
    }
}

// Bytes holding `bits` (most significant first) followed by `tail`.
std::vector<uint8_t> PackBits(const std::vector<int>& bits, uint8_t tail) {
    std::vector<uint8_t> out((bits.size() + 7) / 8 + 1, 0);
    for (size_t i = 0; i < bits.size(); ++i) out[i / 8] |= uint8_t(bits[i] << (7 - i % 8));
    for (size_t i = bits.size(); i < out.size() * 8; ++i) out[i / 8] |= uint8_t(((tail >> (7 - i % 8)) & 1) << (7 - i % 8));
    return out;
}

// The lookup tables give every code word's value and length, whatever bits
// follow it (a stop bit at once, or more data), through both lookup steps.
TEST(AnalyserTables, EveryCodeWordReadsAsItsValue) {
    struct Table {
        std::string name;
        VlcSource source;
        const VlcTable& table;
    };
    std::vector<Table> tables;
    for (int t = 0; t < 4; ++t) tables.push_back({"coeff_token " + std::to_string(t), CoeffTokenSource(t), CoeffTokenTable(t)});
    for (int t = 1; t <= 15; ++t) tables.push_back({"total_zeros " + std::to_string(t), TotalZerosSource(t), TotalZerosTable(t)});
    for (int t = 1; t <= 3; ++t)
        tables.push_back({"chroma DC total_zeros " + std::to_string(t), ChromaDcTotalZerosSource(t), ChromaDcTotalZerosTable(t)});
    for (int z = 1; z <= 7; ++z) tables.push_back({"run_before " + std::to_string(z), RunBeforeSource(z), RunBeforeTable(z)});
    for (const Table& t : tables)
        for (int i = 0; i < t.source.count; ++i) {
            const int len = t.source.len[i];
            if (!len) continue;
            std::vector<int> bits;
            for (int k = len - 1; k >= 0; --k) bits.push_back((t.source.code[i] >> k) & 1);
            for (const uint8_t tail : {uint8_t(0x80), uint8_t(0xff), uint8_t(0x5b)}) {
                std::vector<uint8_t> bytes = PackBits(bits, tail);
                bytes.resize(bytes.size() + (tail == 0x80 ? 0 : 9), 0x5b);  // data enough for the one-load reads
                BitReader r(bytes.data(), bytes.size());
                EXPECT_EQ(t.table.Read(r), i) << t.name << " code " << i;
                EXPECT_EQ(r.Position(), size_t(len)) << t.name << " code " << i;
            }
        }
    // A coeff_token pattern that starts no code word, and a code word cut by the end of the data.
    const std::vector<uint8_t> none = PackBits(std::vector<int>(15, 0), 0xff);
    BitReader r(none.data(), none.size());
    EXPECT_THROW(CoeffTokenTable(0).Read(r), AnalysisError);
    const std::vector<uint8_t> cut = {0x00, 0x01};  // 15 zeros, then the stop bit
    BitReader c(cut.data(), cut.size());
    EXPECT_THROW(CoeffTokenTable(0).Read(c), AnalysisError);
}

// The reader against a bit-by-bit reference on data of every short length,
// from every position and for every read size, so that reads on both sides
// of the one-load window's edge are covered: same values, the same
// position after, and a read past the stop bit throws.
TEST(AnalyserBits, ReadsAgreeWithABitByBitReference) {
    std::mt19937 random(7);
    for (size_t size = 1; size <= 20; ++size)
        for (int trial = 0; trial < 4; ++trial) {
            std::vector<uint8_t> data(size);
            for (uint8_t& b : data) b = uint8_t(random() & (trial % 2 ? 0xff : 0x11));  // sparse ones: long codes
            size_t end = size * 8;
            while (end > 0 && !((data[(end - 1) / 8] >> (7 - (end - 1) % 8)) & 1)) --end;
            if (end == 0) continue;
            --end;  // the stop bit
            auto bit = [&](size_t p) { return p < end ? (data[p / 8] >> (7 - p % 8)) & 1 : 0; };
            const std::string where = std::to_string(size) + " bytes, trial " + std::to_string(trial);
            for (size_t pos = 0; pos <= end; ++pos) {
                for (int n = 0; n <= 32; ++n) {
                    uint32_t expected = 0;
                    for (int k = 0; k < n; ++k) expected = expected << 1 | uint32_t(bit(pos + size_t(k)));
                    BitReader r(data.data(), data.size());
                    ASSERT_EQ(r.End(), end) << where;
                    r.Skip(int(pos));
                    ASSERT_EQ(r.Peek(n), expected) << where << ", " << n << " bits at " << pos;
                    if (pos + size_t(n) > end) {
                        EXPECT_THROW(r.U(n), AnalysisError) << where << ", " << n << " bits at " << pos;
                    } else {
                        ASSERT_EQ(r.U(n), expected) << where << ", " << n << " bits at " << pos;
                        ASSERT_EQ(r.Position(), pos + size_t(n)) << where;
                    }
                }
                int zeros = 0;
                while (pos + size_t(zeros) < end && !bit(pos + size_t(zeros))) ++zeros;
                BitReader r(data.data(), data.size());
                r.Skip(int(pos));
                if (pos + size_t(zeros) >= end || zeros > 31) {
                    EXPECT_THROW(r.LeadingZerosAndOne(), AnalysisError) << where << " at " << pos;
                } else {
                    ASSERT_EQ(r.LeadingZerosAndOne(), zeros) << where << " at " << pos;
                    ASSERT_EQ(r.Position(), pos + size_t(zeros) + 1) << where;
                }
            }
        }
}

// Bits of a NAL unit's payload.
class BitWriter {
public:
    void U(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) bits_.push_back((v >> i) & 1);
    }
    void Ue(uint32_t v) {
        const uint64_t x = uint64_t(v) + 1;
        int len = 0;
        while ((x >> len) > 1) ++len;
        U(0, len);
        U(uint32_t(x), len + 1);
    }
    void Se(int v) { Ue(v > 0 ? uint32_t(2 * v - 1) : uint32_t(-2 * v)); }
    size_t Size() const { return bits_.size(); }
    // Trailing bits, emulation prevention, start code and header.
    std::vector<uint8_t> Nal(int refIdc, int type) {
        U(1, 1);
        while (bits_.size() % 8) bits_.push_back(0);
        std::vector<uint8_t> out = {0, 0, 0, 1, uint8_t(refIdc << 5 | type)};
        int zeros = 0;
        for (size_t i = 0; i < bits_.size(); i += 8) {
            uint8_t b = 0;
            for (int k = 0; k < 8; ++k) b = uint8_t(b << 1 | bits_[i + size_t(k)]);
            if (zeros >= 2 && b <= 3) out.push_back(3), zeros = 0;
            out.push_back(b);
            zeros = b == 0 ? zeros + 1 : 0;
        }
        return out;
    }

private:
    std::vector<int> bits_;
};

struct StreamBuilder {
    int mbWidth = 1, mbHeight = 1;
    bool cabac = false, interlaced = false;
    std::vector<uint8_t> bytes;

    void ParameterSets() {
        BitWriter s;
        s.U(66, 8), s.U(0, 8), s.U(30, 8);
        s.Ue(0);  // sps id
        s.Ue(0);  // log2_max_frame_num - 4
        s.Ue(0);  // picture order type 0
        s.Ue(0);  // log2_max_pic_order_cnt_lsb - 4
        s.Ue(2);  // references
        s.U(0, 1);
        s.Ue(uint32_t(mbWidth - 1)), s.Ue(uint32_t(mbHeight - 1));
        if (interlaced) s.U(0, 1), s.U(1, 1);        // fields or MBAFF
        else s.U(1, 1);                              // frames only
        s.U(1, 1), s.U(0, 1), s.U(0, 1);             // 8x8 inference, no crop, no VUI
        Append(s.Nal(3, 7));
        BitWriter p;
        p.Ue(0), p.Ue(0);
        p.U(cabac ? 1 : 0, 1), p.U(0, 1);
        p.Ue(0), p.Ue(0), p.Ue(0);  // slice groups, list sizes
        p.U(0, 1), p.U(0, 2);
        p.Se(0), p.Se(0), p.Se(0);
        p.U(1, 1), p.U(0, 1), p.U(0, 1);  // deblocking control, constrained intra, redundant
        Append(p.Nal(3, 8));
    }
    // A slice header; type 0 P, 1 B, 2 I. The caller writes the macroblocks.
    BitWriter Slice(int type, bool idr, int frameNum, int poc, bool reference) {
        BitWriter s;
        s.Ue(0), s.Ue(uint32_t(type + 5)), s.Ue(0);
        s.U(uint32_t(frameNum), 4);
        if (idr) s.Ue(0);
        s.U(uint32_t(poc), 4);
        if (type == 1) s.U(1, 1);  // spatial direct
        if (type != 2) s.U(0, 1);  // no override of the list sizes
        if (type != 2) s.U(0, 1);  // no list 0 modification
        if (type == 1) s.U(0, 1);  // no list 1 modification
        if (reference) {
            if (idr) s.U(0, 1), s.U(0, 1);
            else s.U(0, 1);
        }
        s.Se(0);  // slice QP 26
        s.Ue(1);  // no deblocking
        return s;
    }
    void Append(const std::vector<uint8_t>& nal) { bytes.insert(bytes.end(), nal.begin(), nal.end()); }
};

// An intra 16x16 macroblock, DC prediction, no coded blocks but one luma
// DC coefficient `level` (0 for none, |level| >= 2) after a QP change.
void IntraDcMacroblock(BitWriter& w, int mbTypeOffset, int level, int qpDelta = 0) {
    w.Ue(uint32_t(mbTypeOffset + 3));  // I_16x16_2_0_0
    w.Ue(0);                           // chroma DC prediction
    w.Se(qpDelta);                     // mb_qp_delta
    if (level == 0) {
        w.U(1, 1);  // coeff_token: no coefficient (nC 0)
        return;
    }
    w.U(5, 6);  // coeff_token: one coefficient, no trailing one (nC 0)
    // levelCode with suffix length 0, less the 2 the first level after no trailing ones gains.
    const int code = (level > 0 ? 2 * level - 2 : -2 * level - 1) - 2;
    if (code < 14) {
        w.U(1, code + 1);  // level_prefix only
    } else if (code < 30) {
        w.U(1, 15), w.U(uint32_t(code - 14), 4);
    } else if (code < 30 + 4096) {
        w.U(1, 16), w.U(uint32_t(code - 30), 12);
    } else {
        int prefix = 16;
        while (code >= 30 + (1 << (prefix - 2)) - 4096) ++prefix;
        w.U(1, prefix + 1), w.U(uint32_t(code - 30 - (1 << (prefix - 3)) + 4096), prefix - 3);
    }
    w.U(1, 1);  // total_zeros 0
}

// The residual block reader with its own position and one look per code
// against the reader that checks every read: on random bits of every
// density, from many positions, near the end of the data and well before
// it, for every kind of block. Same coefficients and position after, or
// the same error.
TEST(AnalyserResidual, FastReaderAgreesWithTheCheckedReader) {
    struct Kind {
        int nC, maxNumCoeff;
    };
    const Kind kinds[] = {{-1, 4}, {0, 16}, {1, 15}, {2, 16}, {3, 15}, {5, 16}, {7, 15}, {8, 16}, {12, 15}};
    const ResidualTables& tables = ResidualTables::Get();
    std::mt19937 random(33);
    std::map<std::string, int> outcomes;
    int fastBlocks = 0;
    for (int trial = 0; trial < 400; ++trial) {
        std::vector<uint8_t> data(size_t(9 + random() % 120));
        const uint32_t density = trial % 4;  // sparse ones make long prefixes and escapes
        for (uint8_t& b : data) {
            b = uint8_t(random());
            if (density == 1) b &= uint8_t(random());
            if (density == 2) b &= uint8_t(random() & random() & random());
        }
        const BitReader whole(data.data(), data.size());
        for (size_t start = 0; start < whole.End(); start += 1 + random() % 13)
            for (const Kind k : kinds) {
                BitReader a(data.data(), data.size()), b(data.data(), data.size());
                a.MoveTo(start), b.MoveTo(start);
                int levelA[16] = {}, indexA[16] = {}, levelB[16] = {}, indexB[16] = {};
                std::string errorA, errorB;
                int tcA = -1, tcB = -1;
                try {
                    tcA = ReadResidualBlock(a, tables, k.nC, k.maxNumCoeff, levelA, indexA);
                } catch (const AnalysisError& e) {
                    errorA = e.what();
                }
                try {
                    tcB = ReadResidualBlockChecked(b, tables, k.nC, k.maxNumCoeff, levelB, indexB);
                } catch (const AnalysisError& e) {
                    errorB = e.what();
                }
                const std::string where = "trial " + std::to_string(trial) + " at " + std::to_string(start) + " nC " +
                                          std::to_string(k.nC);
                ASSERT_EQ(errorA, errorB) << where;
                ++outcomes[errorA.empty() ? (tcA ? "coefficients" : "empty") : errorA];
                if (!errorA.empty()) continue;
                ASSERT_EQ(tcA, tcB) << where;
                ASSERT_EQ(a.Position(), b.Position()) << where;
                for (int i = 0; i < tcA; ++i) {
                    ASSERT_EQ(levelA[i], levelB[i]) << where << " coefficient " << i;
                    ASSERT_EQ(indexA[i], indexB[i]) << where << " coefficient " << i;
                }
                fastBlocks += b.Position() + 64 < whole.End();
            }
    }
    // Both paths and every error were met.
    EXPECT_GT(outcomes["coefficients"], 10000);
    EXPECT_GT(outcomes["empty"], 1000);
    for (const char* error : {"no such variable-length code", "more coefficients than the block holds",
                              "total_zeros out of range", "run_before out of range", "read past the end of the data",
                              "level_prefix too long", "bad coeff_token", "coefficient level out of range"})
        EXPECT_GT(outcomes[error], 0) << error;
    EXPECT_GT(fastBlocks, 10000);
}

TEST(AnalyserStreams, SingleDcCoefficientGivesAFlatResidual) {
    struct Case {
        int level, qpDelta;
        int16_t residual;
    };
    // DC 5 at QP 26: Hadamard spreads 5 over the 16 blocks, scaled (5 * 16 * 13 + 2) >> 2 = 260,
    // and the inverse transform of a DC of 260 is (260 + 32) >> 6 = 4 everywhere. DC +-2400 at
    // QP 51: 2400 * 16 * 14 << 2 = 2150400, (2150400 + 32) >> 6 = 33600, past 16 bits: saturated.
    const Case cases[] = {{5, 0, 4}, {-5, 0, -4}, {2400, 25, 32767}, {-2400, 25, -32768}};
    for (const Case& c : cases) {
        StreamBuilder b;
        b.ParameterSets();
        BitWriter s = b.Slice(2, true, 0, 0, true);
        const size_t start = s.Size();
        IntraDcMacroblock(s, 0, c.level, c.qpDelta);
        const size_t mbBits = s.Size() - start;
        b.Append(s.Nal(3, 5));
        Analyser a;
        const auto pictures = a.Feed(b.bytes.data(), b.bytes.size());
        ASSERT_EQ(pictures.size(), 1u);
        const PictureRecords& p = pictures[0];
        ASSERT_TRUE(p.valid) << p.error;
        EXPECT_EQ(p.mbType, std::vector<int32_t>{10});
        EXPECT_EQ(p.i16Mode, std::vector<int32_t>{2});
        EXPECT_EQ(p.mbBits, std::vector<int32_t>{int32_t(mbBits)});
        ASSERT_EQ(p.sliceDataBits.size(), 1u);
        EXPECT_EQ(p.sliceDataBits[0], int64_t(mbBits));
        EXPECT_EQ(p.residual[0], std::vector<int16_t>(256, c.residual)) << "DC " << c.level;
        EXPECT_EQ(p.residual[1], std::vector<int16_t>(64, 0));
    }
}

// P_L0_16x16 vectors from their median prediction, and P_Skip's rule, in a
// 2x2-macroblock P picture after an intra picture.
TEST(AnalyserStreams, PredictedAndSkippedVectors) {
    StreamBuilder b;
    b.mbWidth = b.mbHeight = 2;
    b.ParameterSets();
    BitWriter i = b.Slice(2, true, 0, 0, true);
    for (int m = 0; m < 4; ++m) IntraDcMacroblock(i, 0, 0);
    b.Append(i.Nal(3, 5));
    BitWriter s = b.Slice(0, false, 1, 2, true);
    const int mvd[3][2] = {{5, -3}, {2, 2}, {1, 1}};
    for (const auto& d : mvd) {
        s.Ue(0);  // mb_skip_run
        s.Ue(0);  // P_L0_16x16 (one reference: no ref_idx)
        s.Se(d[0]), s.Se(d[1]);
        s.Ue(0);  // coded_block_pattern 0
    }
    s.Ue(1);  // the last macroblock skipped
    b.Append(s.Nal(2, 1));
    Analyser a;
    const auto pictures = a.Feed(b.bytes.data(), b.bytes.size());
    ASSERT_EQ(pictures.size(), 2u);
    const PictureRecords& p = pictures[1];
    ASSERT_TRUE(p.valid) << p.error;
    EXPECT_EQ(p.mbType, (std::vector<int32_t>{1, 1, 1, 0}));
    EXPECT_EQ(p.b8PDir, std::vector<int32_t>(16, 0));
    // (5,-3) from nothing; (7,-1) from its left neighbour alone; (6,0) the median of
    // nothing, (5,-3) and (7,-1); the skipped one the median of (6,0), (7,-1) and (5,-3).
    const int expected[4][2] = {{5, -3}, {7, -1}, {6, 0}, {6, -1}};
    for (int m = 0; m < 4; ++m)
        for (int k = 0; k < 16; ++k) {
            const size_t blk = size_t((m / 2) * 4 + k / 4) * 8 + size_t((m % 2) * 4 + k % 4);
            EXPECT_EQ(p.mv[0][blk], expected[m][0]) << "macroblock " << m;
            EXPECT_EQ(p.mv[1][blk], expected[m][1]) << "macroblock " << m;
            EXPECT_EQ(p.mv[2][blk], 0);
        }
    EXPECT_EQ(std::accumulate(p.mbBits.begin(), p.mbBits.end(), int64_t(0)), p.sliceDataBits.at(0));
}

// Each macroblock type of P and B slices and each sub-macroblock type, in
// one-macroblock pictures: the codes of MBTYPE, B8MODE and B8PDIR.
TEST(AnalyserStreams, MacroblockAndSubMacroblockTypesToCodes) {
    struct Case {
        int slice, mbType;
        std::vector<int> sub;  // sub_mb_type of 8x8 macroblocks
        int code;
        std::vector<int32_t> b8mode, b8pdir;
    };
    const std::vector<Case> cases = {
        {0, 0, {}, 1, {1, 1, 1, 1}, {0, 0, 0, 0}},
        {0, 1, {}, 2, {2, 2, 2, 2}, {0, 0, 0, 0}},
        {0, 2, {}, 3, {3, 3, 3, 3}, {0, 0, 0, 0}},
        {0, 3, {0, 1, 2, 3}, 8, {4, 5, 6, 7}, {0, 0, 0, 0}},
        {0, 4, {3, 2, 1, 0}, 8, {7, 6, 5, 4}, {0, 0, 0, 0}},
        {1, 0, {}, 0, {0, 0, 0, 0}, {2, 2, 2, 2}},
        {1, 1, {}, 1, {1, 1, 1, 1}, {0, 0, 0, 0}},
        {1, 2, {}, 1, {1, 1, 1, 1}, {1, 1, 1, 1}},
        {1, 3, {}, 1, {1, 1, 1, 1}, {2, 2, 2, 2}},
        {1, 8, {}, 2, {2, 2, 2, 2}, {0, 0, 1, 1}},
        {1, 11, {}, 3, {3, 3, 3, 3}, {1, 0, 1, 0}},
        {1, 21, {}, 3, {3, 3, 3, 3}, {2, 2, 2, 2}},
        {1, 22, {0, 1, 2, 3}, 8, {0, 4, 4, 4}, {2, 0, 1, 2}},
        {1, 22, {4, 5, 6, 7}, 8, {5, 6, 5, 6}, {0, 0, 1, 1}},
        {1, 22, {8, 9, 10, 11}, 8, {5, 6, 7, 7}, {2, 2, 0, 1}},
        {1, 22, {12, 0, 0, 12}, 8, {7, 0, 0, 7}, {2, 2, 2, 2}},
    };
    // Per list, the partitions of each B macroblock type 1..21 (bit 0 list 0, bit 1 list 1).
    const int bPred[22][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {1, 1}, {1, 1}, {2, 2}, {2, 2}, {1, 2}, {1, 2}, {2, 1},
                              {2, 1}, {1, 3}, {1, 3}, {2, 3}, {2, 3}, {3, 1}, {3, 1}, {3, 2}, {3, 2}, {3, 3}, {3, 3}};
    const int bSubPred[13] = {0, 1, 2, 3, 1, 1, 2, 2, 3, 3, 1, 2, 3};
    const int bSubParts[13] = {0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 4, 4, 4};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slice " << c.slice << " mb_type " << c.mbType);
        StreamBuilder b;
        b.ParameterSets();
        BitWriter i = b.Slice(2, true, 0, 0, true);
        IntraDcMacroblock(i, 0, 0);
        b.Append(i.Nal(3, 5));
        BitWriter pslice = b.Slice(0, false, 1, 4, true);
        pslice.Ue(0), pslice.Ue(0), pslice.Se(1), pslice.Se(0), pslice.Ue(0);  // P_L0_16x16 (1, 0)
        b.Append(pslice.Nal(2, 1));
        BitWriter s = c.slice == 0 ? b.Slice(0, false, 2, 8, true) : b.Slice(1, false, 2, 2, false);
        s.Ue(0);  // mb_skip_run
        s.Ue(uint32_t(c.mbType));
        if (c.sub.empty()) {
            const int parts = c.slice == 0 ? (c.mbType == 0 ? 1 : 2) : (c.mbType == 0 ? 0 : c.mbType <= 3 ? 1 : 2);
            for (int l = 0; l < 2; ++l)
                for (int k = 0; k < parts; ++k) {
                    const int pred = c.slice == 0 ? (l == 0) : (bPred[c.mbType][k] >> l) & 1;
                    if (pred) s.Se(0), s.Se(0);
                }
        } else {
            for (int t : c.sub) s.Ue(uint32_t(t));
            for (int l = 0; l < 2; ++l)
                for (int t : c.sub) {
                    const bool pred = c.slice == 0 ? l == 0 : (bSubPred[t] >> l) & 1;
                    const int parts = c.slice == 0 ? (t == 0 ? 1 : t == 3 ? 4 : 2) : bSubParts[t];
                    if (pred)
                        for (int k = 0; k < parts; ++k) s.Se(0), s.Se(0);
                }
        }
        s.Ue(0);  // coded_block_pattern 0
        b.Append(s.Nal(c.slice == 0 ? 2 : 0, 1));
        Analyser a;
        const auto pictures = a.Feed(b.bytes.data(), b.bytes.size());
        ASSERT_EQ(pictures.size(), 3u);
        const PictureRecords& p = pictures[2];
        ASSERT_TRUE(p.valid) << p.error;
        EXPECT_EQ(p.mbType, std::vector<int32_t>{c.code});
        EXPECT_EQ(p.b8Mode, c.b8mode);
        EXPECT_EQ(p.b8PDir, c.b8pdir);
    }
}

// Interlaced streams are not read: invalid pictures that say why. CABAC is
// read: garbage slice data is damage, not a feature the analyser refuses.
TEST(AnalyserStreams, InterlacedIsNotReadAndSaysSoCabacIsRead) {
    struct Case {
        bool cabac, interlaced;
        const char* feature;
    };
    for (const Case c : {Case{true, false, ""}, Case{false, true, "interlaced coding (fields or MBAFF)"}}) {
        SCOPED_TRACE(c.feature);
        StreamBuilder b;
        b.cabac = c.cabac, b.interlaced = c.interlaced;
        b.ParameterSets();
        BitWriter s = b.Slice(2, true, 0, 0, true);
        s.U(0xffff, 16);
        b.Append(s.Nal(3, 5));
        Analyser a;
        const auto pictures = a.Feed(b.bytes.data(), b.bytes.size());
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_FALSE(pictures[0].valid);
        EXPECT_EQ(a.Unsupported(), c.feature);
        if (c.cabac) EXPECT_EQ(pictures[0].error.find("is not read"), std::string::npos) << pictures[0].error;
        else EXPECT_EQ(pictures[0].error, std::string(c.feature) + " is not read");
    }
}

// A slice cut short, a slice with too few macroblocks, and seeded byte flips:
// the picture is invalid with a reason (never a read past the data), and the
// next intact picture is analysed again.
TEST(AnalyserStreams, DamagedSlicesInvalidateOnlyTheirPicture) {
    StreamBuilder b;
    b.mbWidth = b.mbHeight = 2;
    b.ParameterSets();
    const std::vector<uint8_t> headers = b.bytes;
    auto intraPicture = [&](int macroblocks) {
        BitWriter s = b.Slice(2, true, 0, 0, true);
        for (int m = 0; m < macroblocks; ++m) IntraDcMacroblock(s, 0, 3);
        return s.Nal(3, 5);
    };
    const std::vector<uint8_t> good = intraPicture(4);
    std::vector<std::vector<uint8_t>> broken = {intraPicture(3)};
    broken.push_back(std::vector<uint8_t>(good.begin(), good.end() - 3));  // cut short
    unsigned seed = 1;
    for (int k = 0; k < 40; ++k) {
        std::vector<uint8_t> flipped = good;
        seed = seed * 1103515245u + 12345u;
        flipped[5 + (seed >> 8) % (flipped.size() - 5)] ^= uint8_t(1u << ((seed >> 4) % 8));
        broken.push_back(flipped);
    }
    int invalid = 0;
    for (const auto& bad : broken) {
        Analyser a;
        std::vector<uint8_t> stream = headers;
        stream.insert(stream.end(), bad.begin(), bad.end());
        const auto first = a.Feed(stream.data(), stream.size());
        for (const auto& p : first) {
            if (!p.valid) {
                ++invalid;
                EXPECT_FALSE(p.error.empty());
            }
        }
        const auto second = a.Feed(good.data(), good.size());
        ASSERT_EQ(second.size(), 1u);
        EXPECT_TRUE(second[0].valid) << second[0].error;
    }
    EXPECT_GE(invalid, 2);
}

}  // namespace
