// The JPEG encoder's vector kernels: a block of samples to quantised
// coefficients in zig-zag order without leaving the registers, the mask of
// non-zero coefficients, the block's Huffman coding, and the picture's
// floats to samples. Part of KernelsSimdBody.h, which includes it inside its
// unnamed namespace after the helpers it uses (and its headers before).

// n = |c| + d/2 and (n * mult) >> 32 = n / d per lane (MakeQuantDivisors),
// the sign put back: the reference's quantisation of eight coefficients.
inline i32x8 QuantizeLanes(i32x8 c, const uint32_t* half, const uint32_t* mult) {
    const i32x8 sign = c >> 31;
    const u32x8 n = reinterpret_cast<u32x8>((c ^ sign) - sign) + Load<u32x8>(half);
#ifdef __AVX2__
    const __m256i nv = reinterpret_cast<__m256i>(n), m = Load<__m256i>(mult);
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(nv, m), 32);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(nv, 32), _mm256_srli_epi64(m, 32));
    const i32x8 quotient = reinterpret_cast<i32x8>(_mm256_blend_epi32(even, odd, 0xAA));
#else
    const u64x8 p = __builtin_convertvector(n, u64x8) * __builtin_convertvector(Load<u32x8>(mult), u64x8);
    const i32x8 quotient = reinterpret_cast<i32x8>(__builtin_convertvector(p >> 32, u32x8));
#endif
    return (quotient ^ sign) - sign;
}

// Eight 32-bit lanes that fit 16 bits, as 16-bit lanes.
inline __m128i Narrow16(i32x8 v) {
    __m128i lo, hi;
    std::memcpy(&lo, reinterpret_cast<const char*>(&v), 16);
    std::memcpy(&hi, reinterpret_cast<const char*>(&v) + 16, 16);
    return _mm_packs_epi32(lo, hi);
}

#ifdef __AVX2__
// Zig-zag order from the eight coefficient rows: output row j gathers its
// eight coefficients with one byte shuffle per source row it draws on.
struct ZigzagShuffles {
    uint8_t mask[8][8][16];  // [output row][source row]: byte picks, 0x80 for none
    uint8_t sources[8];      // bit i: output row j draws on source row i
};
constexpr ZigzagShuffles MakeZigzagShuffles() {
    ZigzagShuffles z{};
    for (auto& out : z.mask)
        for (auto& src : out)
            for (uint8_t& b : src) b = 0x80;
    for (int k = 0; k < 64; ++k) {
        const int j = k / 8, p = k % 8;
        const int n = ostrel::dsp::jpegcoding::kNaturalOrder[k], i = n / 8, e = n % 8;
        z.mask[j][i][2 * p] = static_cast<uint8_t>(2 * e);
        z.mask[j][i][2 * p + 1] = static_cast<uint8_t>(2 * e + 1);
        z.sources[j] = static_cast<uint8_t>(z.sources[j] | (1 << i));
    }
    return z;
}
alignas(16) constexpr ZigzagShuffles kZigzag = MakeZigzagShuffles();

template <int J, int... I>
inline __m128i ZigzagRow(const __m128i rows[8], std::integer_sequence<int, I...>) {
    __m128i acc = _mm_setzero_si128();
    ((acc = (kZigzag.sources[J] >> I) & 1
                ? _mm_or_si128(acc, _mm_shuffle_epi8(rows[I], Load<__m128i>(kZigzag.mask[J][I])))
                : acc),
     ...);
    return acc;
}

template <int... J>
inline void StoreZigzag(const __m128i rows[8], int16_t* out, std::integer_sequence<int, J...>) {
    ((Store(out + 8 * J, ZigzagRow<J>(rows, std::make_integer_sequence<int, 8>{}))), ...);
}
#endif

// Eight samples, level-shifted, in 32-bit lanes.
inline i32x8 LoadShiftedRow(const uint8_t* p) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
#ifdef __AVX2__
    return reinterpret_cast<i32x8>(_mm256_cvtepu8_epi32(bytes)) - 128;
#else
    const __m128i words = _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
    i32x8 v;
    const __m128i lo = _mm_unpacklo_epi16(words, _mm_setzero_si128());
    const __m128i hi = _mm_unpackhi_epi16(words, _mm_setzero_si128());
    std::memcpy(reinterpret_cast<char*>(&v), &lo, 16);
    std::memcpy(reinterpret_cast<char*>(&v) + 16, &hi, 16);
    return v - 128;
#endif
}

void JpegForwardBlock(const uint8_t* const* rows, ptrdiff_t col, const ostrel::dsp::QuantDivisors& q,
                      int16_t zigzag[64]) {
    using namespace ostrel::dsp::jpegdct;
    i32x8 v[8];
    for (int r = 0; r < 8; ++r) v[r] = LoadShiftedRow(rows[r] + col);
    // Rows, then columns: each pass works across its vectors, so the block
    // is turned before each.
    Transpose8x8(v);
    JpegFdct1d(v, kConstBits - kPass1Bits, kPass1Bits, 0);
    Transpose8x8(v);
    JpegFdct1d(v, kConstBits + kPass1Bits, 0, kPass1Bits);
    __m128i natural[8];
    for (int r = 0; r < 8; ++r) natural[r] = Narrow16(QuantizeLanes(v[r], q.half + 8 * r, q.mult + 8 * r));
#ifdef __AVX2__
    StoreZigzag(natural, zigzag, std::make_integer_sequence<int, 8>{});
#else
    alignas(16) int16_t t[64];
    for (int r = 0; r < 8; ++r) Store(t + 8 * r, natural[r]);
    for (int k = 0; k < 64; ++k) zigzag[k] = t[ostrel::dsp::jpegcoding::kNaturalOrder[k]];
#endif
}

inline uint64_t NonzeroMask(const int16_t block[64]) {
#ifdef __AVX2__
    const __m256i zero = _mm256_setzero_si256();
    __m256i z[4];
    for (int i = 0; i < 4; ++i) z[i] = _mm256_cmpeq_epi16(Load<__m256i>(block + 16 * i), zero);
    // The packs interleave 128-bit halves; the permutes put them back.
    const __m256i low = _mm256_permute4x64_epi64(_mm256_packs_epi16(z[0], z[1]), 0xD8);
    const __m256i high = _mm256_permute4x64_epi64(_mm256_packs_epi16(z[2], z[3]), 0xD8);
    const uint64_t zeros = uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(low))} |
                           uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(high))} << 32;
#else
    const __m128i zero = _mm_setzero_si128();
    uint64_t zeros = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i a = _mm_cmpeq_epi16(Load<__m128i>(block + 16 * i), zero);
        const __m128i b = _mm_cmpeq_epi16(Load<__m128i>(block + 16 * i + 8), zero);
        zeros |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_packs_epi16(a, b)))} << (16 * i);
    }
#endif
    return ~zeros;
}

uint64_t JpegNonzeroMask(const int16_t block[64]) { return NonzeroMask(block); }

#ifdef __AVX2__
// Every coefficient's category (bit length of |c|, capped at 15) and its
// bits c - 1 for negative c, 16 lanes at a time: each byte's bit length from
// its two nibbles by table look-up, then a lane's from its two bytes.
void PrepareValues(const int16_t block[64], uint16_t nbits[64], uint16_t bits[64]) {
    const __m256i lowNibble = _mm256_setr_epi8(0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4,  //
                                               0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4);
    const __m256i highNibble = _mm256_setr_epi8(0, 5, 6, 6, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8,  //
                                                0, 5, 6, 6, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    for (int i = 0; i < 64; i += 16) {
        const __m256i c = Load<__m256i>(block + i);
        const __m256i magnitude = _mm256_abs_epi16(c);  // -32768 gives 0x8000, its magnitude unsigned
        const __m256i byteLength =
            _mm256_max_epu8(_mm256_shuffle_epi8(lowNibble, _mm256_and_si256(magnitude, nibble)),
                            _mm256_shuffle_epi8(highNibble, _mm256_and_si256(_mm256_srli_epi16(magnitude, 4), nibble)));
        const __m256i high = _mm256_srli_epi16(byteLength, 8);
        const __m256i low = _mm256_and_si256(byteLength, _mm256_set1_epi16(0xFF));
        const __m256i highPlus8 = _mm256_andnot_si256(_mm256_cmpeq_epi16(high, _mm256_setzero_si256()),
                                                      _mm256_add_epi16(high, _mm256_set1_epi16(8)));
        const __m256i length = _mm256_min_epi16(_mm256_max_epi16(low, highPlus8), _mm256_set1_epi16(15));
        Store(nbits + i, length);
        Store(bits + i, _mm256_add_epi16(c, _mm256_srai_epi16(c, 15)));
    }
}
#endif

void JpegHuffmanBlock(const int16_t block[64], int32_t lastDc, const ostrel::dsp::JpegHuffmanCodes& dc,
                      const ostrel::dsp::JpegHuffmanCodes& ac, ostrel::dsp::JpegBitWriter& writer) {
    using namespace ostrel::dsp::jpegcoding;
#ifdef __AVX2__
    alignas(32) uint16_t nbits[64], bits[64];
    PrepareValues(block, nbits, bits);
    // Only the low 15 bits of a lane's bits can be wanted, so 16 suffice.
    CodeBlock(block, NonzeroMask(block) & ~uint64_t{1}, lastDc, dc, ac, writer, [&](int k) {
        const int n = nbits[k];
        return CodedValue{n, bits[k] & ((uint32_t{1} << n) - 1)};
    });
#else
    CodeBlock(block, NonzeroMask(block) & ~uint64_t{1}, lastDc, dc, ac, writer,
              [block](int k) { return Code(block[k]); });
#endif
}

// Truncation gives 0x80000000 for every float no 32-bit integer holds (and
// NaN), whose low byte is the reference's 0; the lanes are masked to their
// low byte before the saturating packs.
void FloatToSamples(const float* in, uint8_t* out, size_t count) {
    size_t i = 0;
#ifdef __AVX2__
    const __m256i low = _mm256_set1_epi32(0xFF);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (; i + 32 <= count; i += 32) {
        __m256i v[4];
        for (int j = 0; j < 4; ++j) v[j] = _mm256_and_si256(_mm256_cvttps_epi32(Load<__m256>(in + i + 8 * j)), low);
        const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(v[0], v[1]), _mm256_packs_epi32(v[2], v[3]));
        Store(out + i, _mm256_permutevar8x32_epi32(bytes, order));
    }
#endif
    const __m128i low4 = _mm_set1_epi32(0xFF);
    for (; i + 16 <= count; i += 16) {
        __m128i v[4];
        for (int j = 0; j < 4; ++j) v[j] = _mm_and_si128(_mm_cvttps_epi32(Load<__m128>(in + i + 4 * j)), low4);
        Store(out + i, _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3])));
    }
    for (; i < count; ++i) {
        const float x = in[i];
        out[i] = (x > -2147483648.0f && x < 2147483648.0f)
                     ? static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(x)) & 0xFF)
                     : 0;
    }
}
