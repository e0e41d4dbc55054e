#pragma once
// Loading a signature picture, as every watermark dialog does: its type is
// the file name's last extension (bmp, tif or tiff, any case), read grey.
#include <memory>
#include <string>

#include "modules/analysis/watermark/WatermarkWorkspace.h"

class CDib;

// The picture, or none after "Error loading file !" (a file of another
// type, or one the loader refused).
std::unique_ptr<CDib> LoadWatermarkSignature(const std::string& path);

// The title of every window that shows the signature picture.
inline constexpr const char* kSignatureTitle = "Signature";

// What a loaded signature shows: result picture 2 becomes a copy of it,
// titled "Signature", and is the only window shown; the report stays
// result 1's information.
WatermarkRun ShowLoadedSignature(const CDib& signature, CDib& result2, const std::string& report);
