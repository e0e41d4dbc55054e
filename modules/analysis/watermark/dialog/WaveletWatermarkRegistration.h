#pragma once
// Makes the document's wavelet watermarking command (no menu offers it)
// open a CWaveletWatermarkDlg.
void RegisterWaveletWatermarkModule();
