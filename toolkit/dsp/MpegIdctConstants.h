#pragma once
// The MPEG inverse DCT's 11-bit cosine constants, W_k = 2048 sqrt 2 cos(k pi / 16).
namespace ostrel::dsp::mpegidct {
inline constexpr int W1 = 2841;
inline constexpr int W2 = 2676;
inline constexpr int W3 = 2408;
inline constexpr int W5 = 1609;
inline constexpr int W6 = 1108;
inline constexpr int W7 = 565;
}  // namespace ostrel::dsp::mpegidct
