#pragma once
// Codebook files (".cbk"): the codebook image as a 24-bit grey BMP, one
// pixel per sample (clamped to 0..255 and truncated), read back exactly.
#include <string>

class CDib;
class CImageHolder;

// Writes the codebook image to path through the safe file writer; true on
// success, after a message otherwise (the old file is then left intact).
bool VqSaveCodebook(const CImageHolder& codebook, const std::string& path);

// Reads a codebook file into a fresh picture and codebook image and checks
// its header against its size. Only when all of that succeeds are picture
// (titled "CODEBOOK IMAGE: <name>") and codebook replaced; otherwise they
// keep what they held and a message has said why.
bool VqLoadCodebook(const std::string& path, CDib* picture, CImageHolder* codebook);
