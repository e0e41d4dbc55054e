#pragma once
// The forgiving readers of the analysis modules' parameter pages. A text is
// an optional leading "-", then digits (and for real numbers at most one
// "."); anything else - empty text, a blank, "+", an exponent - gives the
// caller's fallback, silently. So does a number the type cannot hold.
// "-" alone reads as 0 (as -0.0 for the real readers).
#include <string_view>

int ParseInt(std::string_view text, int fallback);
// Integer digits accumulate as value * 10 + digit, each fraction digit d
// at place k adds d / 10^k; single precision throughout.
float ParseFloat(std::string_view text, float fallback);
// The same in double precision.
double ParseDouble(std::string_view text, double fallback);
