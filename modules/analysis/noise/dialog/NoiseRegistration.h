#pragma once
// Makes the document's Noise Addition command open a CNoiseDlg, and its
// menu-less Gaussian-noise command a CGaussNoiseDlg.
void RegisterNoiseModule();
