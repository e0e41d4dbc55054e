/*
 * Compares the rectangular float fill and copy, in each variant and through the export, with plain
 * byte loops. A check builds an arena of pseudo-random bytes, applies the expected writes to a
 * model copy, runs one entry on the arena and compares the two in full. It then puts the starting
 * bytes back, since otherwise the next entry could pass on its predecessor's output. Other tests
 * pin the region sizes and address distances at which non-temporal stores are chosen, and the
 * order of the argument checks.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "primitives/VekFillCopy.h"
#include "tests/primitives/VariantEntries.h"

namespace {

using ostrel::vek::test::AllEntries;

const AllEntries<decltype(vekiSet_32f_C1R)> kFills = VEK_ALL_ENTRIES(vekiSet_32f_C1R);
const AllEntries<decltype(vekiCopy_32f_C1R)> kCopies = VEK_ALL_ENTRIES(vekiCopy_32f_C1R);

// A byte arena on a 64-byte boundary, preset with arbitrary bytes so any
// stray or misplaced write shows, with a model copy the expected writes go to.
class Arena {
public:
    // The 64 spare bytes leave room to move the base up to the next boundary, at most 63 bytes on.
    Arena(size_t size, uint32_t seed) : storage_(size + 64), size_(size)
    {
        auto address = reinterpret_cast<uintptr_t>(storage_.data());
        // An address 16 past a boundary moves on by 48. The outer remainder turns the 64 of an
        // already aligned address into 0.
        base_ = storage_.data() + ((64 - address % 64) % 64);
        for (size_t i = 0; i < size; ++i) {
            // A linear congruential generator: the same seed gives the same bytes, so a failure
            // repeats. Bits 16 to 23 are taken because the lowest bits of such a generator have
            // very short periods.
            seed = seed * 1103515245u + 12345u;
            base_[i] = static_cast<uint8_t>(seed >> 16);
        }
        model_.assign(base_, base_ + size);
    }
    uint8_t* At(size_t offset) { return base_ + offset; }
    std::vector<uint8_t>& Model() { return model_; }
    // Covers the bytes before, between and after the rows too, so a write outside the region fails
    // as surely as a wrong value inside it.
    bool MatchesModel() const { return memcmp(base_, model_.data(), size_) == 0; }

private:
    std::vector<uint8_t> storage_;
    // Points into storage_, so a copied Arena would still refer to the first one's buffer; the
    // helpers pass it by reference.
    uint8_t* base_;
    size_t size_;
    std::vector<uint8_t> model_;
};

// Gives the offset just past the last row: offset 1, step 20 and 4 by 3 pixels give 1 + 2 * 20 +
// 16 = 57. The gap after the last row is not counted. Height must be at least 1 and the step
// positive.
size_t Span(size_t offset, int step, VekExtent size)
{
    return offset + (size_t)(size.height - 1) * step + (size_t)size.width * 4;
}

// Rows are written top to bottom and the pattern restarts with each, so where rows overlap the
// later one wins. With width 2 and step 5, byte 5 first gets pattern[1] from row 0 and then
// pattern[0] from row 1.
void ModelFill(std::vector<uint8_t>& bytes, size_t offset, int step, VekExtent size,
               uint32_t bits)
{
    uint8_t pattern[4];
    memcpy(pattern, &bits, 4);
    for (int row = 0; row < size.height; ++row)
        for (int k = 0; k < size.width * 4; ++k)
            bytes[offset + (size_t)row * step + k] = pattern[k % 4];
}

// Source and destination may share the array as long as their regions are apart; the bytes are
// read while others are written. Overlapping destination rows again leave the later row's bytes.
void ModelCopy(std::vector<uint8_t>& bytes, size_t sourceOffset, int sourceStep,
               size_t destinationOffset, int destinationStep, VekExtent size)
{
    for (int row = 0; row < size.height; ++row)
        for (int k = 0; k < size.width * 4; ++k)
            bytes[destinationOffset + (size_t)row * destinationStep + k] =
                bytes[sourceOffset + (size_t)row * sourceStep + k];
}

// The offset is often not a multiple of 4, so the pointer may be misaligned for a float; it is
// meant for handing to the routines, not for reading through here.
float* FloatAt(Arena& arena, size_t offset)
{
    return reinterpret_cast<float*>(arena.At(offset));
}

// Runs one fill on every variant and the export; each must leave exactly
// the model's bytes, canaries included.
void ExpectFillMatchesModel(VekExtent size, int step, size_t offset, uint32_t bits)
{
    const size_t canary = 48;
    Arena arena(Span(offset, step, size) + canary, bits ^ (uint32_t)(size.width * 131 + step));
    // Saved before ModelFill changes the model, as it is the only record of the arena's first
    // contents.
    std::vector<uint8_t> start = arena.Model();
    ModelFill(arena.Model(), offset, step, size, bits);
    for (const auto& fill : kFills) {
        // bit_cast hands over the bit pattern itself; a numeric conversion would turn 0x3F800000
        // into about 1.07e9 instead of 1.0.
        ASSERT_EQ(fill.call(std::bit_cast<float>(bits), FloatAt(arena, offset), step, size),
                  vekOk);
        ASSERT_TRUE(arena.MatchesModel())
            << fill.name << " width " << size.width << " height " << size.height << " step "
            << step << " offset " << offset;
        memcpy(arena.At(0), start.data(), start.size());
    }
}

void ExpectCopyMatchesModel(VekExtent size, int sourceStep, size_t sourceOffset,
                            int destinationStep, size_t destinationOffset)
{
    // The source comes first in the arena, the destination after a gap.
    const size_t canary = 48;
    size_t sourceEnd = Span(sourceOffset, sourceStep, size);
    size_t destinationBase = sourceEnd + canary;
    // Rounds up to a 64-byte boundary, so destinationOffset alone decides the destination's
    // alignment. A source ending at 7 gives 7 + 48 = 55, rounded to 64; offset 1 then puts the
    // destination at 65.
    destinationBase += (64 - destinationBase % 64) % 64;
    size_t destination = destinationBase + destinationOffset;
    Arena arena(Span(destination, destinationStep, size) + canary,
                (uint32_t)(size.width * 7 + sourceStep * 3 + destinationStep));
    std::vector<uint8_t> start = arena.Model();
    ModelCopy(arena.Model(), sourceOffset, sourceStep, destination, destinationStep, size);
    for (const auto& copy : kCopies) {
        ASSERT_EQ(copy.call(FloatAt(arena, sourceOffset), sourceStep, FloatAt(arena, destination),
                            destinationStep, size),
                  vekOk);
        ASSERT_TRUE(arena.MatchesModel())
            << copy.name << " width " << size.width << " height " << size.height
            << " steps " << sourceStep << "/" << destinationStep << " offsets " << sourceOffset
            << "/" << destinationOffset;
        memcpy(arena.At(0), start.data(), start.size());
    }
}

// Widths just below, at and above 16 and 64 pixels make a block-wise loop finish with nothing, one
// pixel or nearly a whole block left over.
const int kWidths[] = {1, 2, 3, 4, 7, 15, 16, 17, 31, 63, 64, 65, 100, 257};

TEST(VekFloatFill, EveryVariantWritesExactlyTheRegionAtAnyAlignmentAndStep)
{
    // Four distinct bytes, so a pixel stored at the wrong byte phase shows.
    const uint32_t bits = 0x11223344u;
    for (int width : kWidths)
        for (size_t offset : {0, 1, 2, 3, 5, 8, 12, 15})
            for (int height : {1, 3}) {
                // The bytes of one row. A step of tight - 4 overlaps neighbouring rows by one
                // pixel, and odd steps give successive rows different alignments.
                int tight = width * 4;
                // Wider steps (some odd), and rows that overlap.
                for (int step : {tight, tight + 4, tight + 7, tight + 67, 5,
                                 width > 1 ? tight - 4 : 3})
                    ExpectFillMatchesModel({width, height}, step, offset, bits);
            }
}

TEST(VekFloatFill, SpecialValuesKeepTheirExactBits)
{
    // These are compared as bytes because float comparison would miss the differences: NaN never
    // equals itself, -0.0 equals 0.0, and arithmetic on a signalling NaN would make it quiet.
    const uint32_t values[] = {
        0x7FC00000u,  // quiet NaN
        0x7FA00001u,  // signalling NaN with payload
        0xFFF12345u,  // negative NaN with payload
        0x7F800000u,  // +infinity
        0xFF800000u,  // -infinity
        0x80000000u,  // -0.0
        0x00000001u,  // smallest denormal
    };
    for (uint32_t bits : values)
        for (size_t offset : {0, 3})
            ExpectFillMatchesModel({70, 2}, 70 * 4 + 4, offset, bits);
}

TEST(VekFloatFill, RegionsAroundTheNonTemporalThreshold)
{
    // The switch depends on the pixel count, not the shape: 512 * 128 is exactly 65536 and still
    // uses ordinary stores, while 65537 in one row does not.
    const struct {
        VekExtent size;
        bool nonTemporal;
    } cases[] = {
        {{65536, 1}, false}, {{65537, 1}, true}, {{512, 128}, false}, {{513, 128}, true},
    };
    for (const auto& c : cases) {
        // Both kinds of store leave the same bytes, so only this check shows which side of the
        // limit a size falls on.
        EXPECT_EQ(vekFillUsesNonTemporal(c.size), c.nonTemporal) << c.size.width;
        for (size_t offset : {0, 3})
            ExpectFillMatchesModel(c.size, c.size.width * 4 + (c.size.height > 1 ? 20 : 0),
                                   offset, 0x01020304u);
    }
}

TEST(VekFloatCopy, EveryVariantCopiesExactlyTheRegionAtAnyAlignmentAndStep)
{
    for (int width : kWidths)
        for (size_t sourceOffset : {0, 2, 7, 16})
            for (size_t destinationOffset : {0, 1, 3, 8, 12})
                for (int height : {1, 3}) {
                    int tight = width * 4;
                    const std::pair<int, int> steps[] = {
                        {tight, tight},          // contiguous: rows may be merged
                        {tight, tight + 8},      // only the destination has gaps
                        {tight + 8, tight},      // only the source has gaps
                        {tight + 12, tight + 12},
                        {tight + 5, tight + 3},  // odd steps
                        {tight, width > 1 ? tight - 4 : 2},  // destination rows overlap
                    };
                    for (auto [sourceStep, destinationStep] : steps)
                        ExpectCopyMatchesModel({width, height}, sourceStep, sourceOffset,
                                               destinationStep, destinationOffset);
                }
}

TEST(VekFloatCopy, RegionsAroundTheNonTemporalThreshold)
{
    // Copies switch above 32768 pixels, half the fill's limit. The 300 by 120 case has 36000
    // pixels and 40 gap bytes in each step, so a region with gaps between its rows switches as
    // well.
    const struct {
        VekExtent size;
        int stepExtra;
        bool nonTemporal;
    } cases[] = {
        {{32768, 1}, 0, false}, {{32769, 1}, 0, true},  {{256, 128}, 0, false},
        {{257, 128}, 0, true},  {{300, 120}, 40, true},
    };
    // A source one byte below the destination is at distance 0xFFFF modulo 65536, outside the
    // range that forces ordinary stores, which leaves the size to decide.
    alignas(16) static char probe[2];
    for (const auto& c : cases) {
        EXPECT_EQ(vekCopyUsesNonTemporal(probe, probe + 1, c.size), c.nonTemporal)
            << c.size.width;
        int step = c.size.width * 4 + c.stepExtra;
        for (size_t destinationOffset : {0, 5})
            ExpectCopyMatchesModel(c.size, step, 4, step, destinationOffset);
    }
}

TEST(VekFloatCopy, SourceJustBelowTheDestinationModulo64KiBUsesOrdinaryStores)
{
    const VekExtent large{40000, 1};  // above the copy threshold
    // distance = source - destination, modulo 65536
    const struct {
        // The ordinary range runs from 0xFEC0 to 0xFFF0, both included: a source 320 to 16 bytes
        // below the destination, modulo 64 KiB. The neighbours 0xFEBF and 0xFFF1 fall outside it.
        uint32_t distance;
        bool nonTemporal;
    } cases[] = {{0xFEBF, true}, {0xFEC0, false}, {0xFFC0, false}, {0xFFF0, false},
                 {0xFFF1, true}, {0x0000, true},  {0x0010, true}};
    for (const auto& c : cases) {
        // A made-up address, fit only for address arithmetic: the predicate is asked about
        // positions and nothing is read there. The 3 * 65536 added to the source drops out of the
        // modulo.
        auto* destination = reinterpret_cast<const char*>(uintptr_t{0x100000});
        const char* source = destination + 3 * 65536 + c.distance;
        EXPECT_EQ(vekCopyUsesNonTemporal(source, destination, large), c.nonTemporal)
            << std::hex << c.distance;
        EXPECT_FALSE(vekCopyUsesNonTemporal(source, destination, {100, 1}));
    }
    // The same bytes either way: a real copy inside the window.
    const size_t bytes = (size_t)large.width * 4;
    // The copy takes 160000 bytes from offset 0, and the source starts at 262080, so the regions
    // stay apart while their distance modulo 64 KiB is 0xFFC0.
    const size_t source = 3 * 65536 + 0xFFC0;
    Arena arena(source + bytes + 64, 99);
    std::vector<uint8_t> start = arena.Model();
    ModelCopy(arena.Model(), source, (int)bytes, 0, (int)bytes, large);
    for (const auto& copy : kCopies) {
        // Restored before each call rather than after, because the check below is not fatal and a
        // failed copy must not affect the next one.
        memcpy(arena.At(0), start.data(), start.size());
        ASSERT_EQ(copy.call(FloatAt(arena, source), (int)bytes, FloatAt(arena, 0), (int)bytes,
                            large),
                  vekOk);
        EXPECT_TRUE(arena.MatchesModel()) << copy.name;
    }
}

TEST(VekFloatFillAndCopy, ChecksRunInOrderAndWriteNothingOnFailure)
{
    // The model is left as built, so a match after a refused call means that not one byte was
    // written.
    Arena arena(256, 7);
    float* image = FloatAt(arena, 0);
    // Several arguments are wrong at once to show the order: a null pointer gives -8 ahead of a
    // bad size, -6, which comes ahead of a bad step, -14. With only the source null, the fill goes
    // on to the size and gives -6.
    const struct {
        const char* label;
        bool nullSource;
        bool nullDestination;
        VekExtent size;
        int sourceStep;
        int destinationStep;
        VekResult fill;  // the fill ignores the source columns
        VekResult copy;
    } cases[] = {
        {"NULL destination before size and step", false, true, {0, 0}, 0, 0, -8, -8},
        {"NULL source before size and step", true, false, {0, 0}, 0, 0, -6, -8},
        {"zero width before step", false, false, {0, 1}, 0, 0, -6, -6},
        {"zero height", false, false, {4, 0}, 16, 16, -6, -6},
        {"negative width", false, false, {-3, 2}, 16, 16, -6, -6},
        {"zero destination step with height 1", false, false, {4, 1}, 16, 0, -14, -14},
        {"negative destination step", false, false, {4, 2}, 16, -16, -14, -14},
        {"zero source step", false, false, {4, 2}, 0, 16, vekOk, -14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Byte 128 of the arena, well clear of the destination, whose largest region here is two
        // 16-byte rows.
        const float* source = c.nullSource ? nullptr : image + 32;
        float* destination = c.nullDestination ? nullptr : image;
        for (const auto& fill : kFills) {
            // A fill that succeeds would change the arena and break the comparison for the entries
            // after it, so that case is left to the copies.
            if (c.fill != vekOk) {
                EXPECT_EQ(fill.call(1.0f, destination, c.destinationStep, c.size), c.fill)
                    << fill.name;
                EXPECT_TRUE(arena.MatchesModel()) << fill.name;
            }
        }
        for (const auto& copy : kCopies) {
            EXPECT_EQ(copy.call(source, c.sourceStep, destination, c.destinationStep, c.size),
                      c.copy)
                << copy.name;
            EXPECT_TRUE(arena.MatchesModel()) << copy.name;
        }
    }
}

TEST(VekFloatFillAndCopy, OnePixel)
{
    // A single pixel at an odd address: no whole vector fits, and the bytes on both sides must
    // survive.
    ExpectFillMatchesModel({1, 1}, 4, 1, 0x3F800000u);
    ExpectCopyMatchesModel({1, 1}, 4, 3, 4, 1);
}

}  // namespace
