#pragma once
// Makes the document's DCT watermarking command (no menu offers it) open a
// CDctWatermarkDlg.
void RegisterDctWatermarkModule();
