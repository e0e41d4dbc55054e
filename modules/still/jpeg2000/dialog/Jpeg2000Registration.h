#pragma once
// Makes the document's JPEG2000 command open a CJpeg2000Dlg.
void RegisterJpeg2000Module();
