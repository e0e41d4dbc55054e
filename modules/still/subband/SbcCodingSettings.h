#pragma once
// The coding choices the subband and DCT modules share (the Subs or Coefs,
// Bitrate and Errors pages), the tables their pages offer, and how a run
// reads them (code type, the texts of a rate or a pdf).
#include <string>
#include <vector>

struct SbcCodingSettings {
    int firstMethod = 1;              // first subband: 1 DPCM, 0 PCM
    std::string firstPdf = "gg075";   // its generalized-Gaussian pdf
    int otherMethod = 0;              // all other subbands
    std::string otherPdf = "gg050";
    float targetRate = 1.0f;          // bits per pixel
    float errorProbability = 0.0f;    // 0: no channel errors
    int model = 3;                    // prediction model 1..4, 0 while no subband uses DPCM
    int entropy = 1;                  // 1 Huffman code words, 0 fixed-length

    // Fixed-length words whenever the channel has errors, whatever the
    // entropy flag says (SBC_FLC or SBC_HUFF).
    int CodeType() const;
};

// What switching encoding back on resets the choices to: unlike a new
// dialog, 0.75 bpp with fixed-length words.
SbcCodingSettings SbcCodingAfterEncodingOn();

struct SbcRateChoice {
    const char* label;  // the Bitrate page's button
    float rate;
    const char* text;   // as result names spell it
};
const std::vector<SbcRateChoice>& SbcRateChoices();

struct SbcPdfChoice {
    const char* label;  // the "C-Value" list's entry
    const char* pdf;
    float c;
};
// In list order (the lists are sorted): "0.50", "0.75", "1.00", "2.00".
const std::vector<SbcPdfChoice>& SbcPdfChoices();

// "025" ... "4" for the offered rates; another rate without its point.
std::string SbcRateText(float rate);
// "No", "005", "001", "0005", "0001".
std::string SbcErrorsText(float errorProbability);
// "No Channel Errors Simulated" or "Channel Errors Probability\t: 0.005" ...
std::string SbcErrorsLine(float errorProbability);
// c of a pdf name ("gg075" gives 0.75); 0 for a name of no pdf.
float SbcPdfShape(const std::string& pdf);
// "DPCM" for method 1, else "PCM".
const char* SbcMethodText(int method);
