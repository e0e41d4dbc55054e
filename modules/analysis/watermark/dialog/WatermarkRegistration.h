#pragma once
// Makes the Watermarking menu's "Watermark workspace" open a CWatermarkDlg.
void RegisterWatermarkModule();
