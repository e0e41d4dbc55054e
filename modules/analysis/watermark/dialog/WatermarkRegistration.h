#pragma once
// Makes the document's watermark commands open their dialogs: the
// workspace ("Watermark workspace") and the DCT and wavelet watermarking
// dialogs, which no menu offers.
void RegisterWatermarkModule();
