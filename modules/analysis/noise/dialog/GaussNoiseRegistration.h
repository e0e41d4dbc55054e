#pragma once
// Makes the document's menu-less Gaussian-noise command (32843) open a
// CGaussNoiseDlg.
void RegisterGaussNoiseModule();
