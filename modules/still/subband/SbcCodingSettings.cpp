/*
 * Turns the coding settings into what the quantizer selection and the result texts need: a code
 * type, the offered rates and pdfs, and short strings. The lookups search the choice tables and
 * fall back to a computed text or 0 for an unlisted value.
 */
#include "modules/still/subband/SbcCodingSettings.h"

#include <algorithm>

#include "modules/still/pcm/PcmTexts.h"
#include "modules/still/sbc/SbcSelQuant.h"
#include "platform/TextFormat.h"

int SbcCodingSettings::CodeType() const {
    // Simulated channel errors override the entropy setting, because one wrong bit in
    // variable-length words can shift all the words after it. Entropy 1 with error probability
    // 0.001 therefore still gives SBC_FLC.
    if (errorProbability != 0.0f) return SBC_FLC;
    return entropy == 1 ? SBC_HUFF : SBC_FLC;
}

SbcCodingSettings SbcCodingAfterEncodingOn() {
    SbcCodingSettings s;
    s.targetRate = 0.75f;
    s.entropy = 0;
    return s;
}

const std::vector<SbcRateChoice>& SbcRateChoices() {
    static const std::vector<SbcRateChoice> choices = {
        {"0.25", 0.25f, "025"}, {"0.50", 0.5f, "05"}, {"0.75", 0.75f, "075"}, {"1.0", 1.0f, "1"},
        {"1.5", 1.5f, "15"},    {"2.0", 2.0f, "2"},   {"2.5", 2.5f, "25"},    {"3.0", 3.0f, "3"},
        {"3.5", 3.5f, "35"},    {"4.0", 4.0f, "4"}};
    return choices;
}

const std::vector<SbcPdfChoice>& SbcPdfChoices() {
    static const std::vector<SbcPdfChoice> choices = {
        {"0.50", "gg050", 0.5f}, {"0.75", "gg075", 0.75f}, {"1.00", "gg100", 1.0f}, {"2.00", "gg200", 2.0f}};
    return choices;
}

std::string SbcRateText(float rate) {
    for (const auto& c : SbcRateChoices())
        if (c.rate == rate) return c.text;
    std::string plain = ostrel::platform::FormatText("%g", rate);
    std::erase(plain, '.');
    return plain;
}

std::string SbcErrorsText(float errorProbability) { return PcmErrorPart(errorProbability, false); }

std::string SbcErrorsLine(float errorProbability) {
    if (errorProbability == 0.0f) return "No Channel Errors Simulated";
    return "Channel Errors Probability\t: " + PcmErrorPart(errorProbability, true);
}

float SbcPdfShape(const std::string& pdf) {
    for (const auto& c : SbcPdfChoices())
        if (pdf == c.pdf) return c.c;
    return 0.0f;
}

// Any method other than 1 is shown as PCM.
const char* SbcMethodText(int method) { return method == 1 ? "DPCM" : "PCM"; }
