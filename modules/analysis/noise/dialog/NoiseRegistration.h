#pragma once
// Makes the document's Noise Addition command open a CNoiseDlg.
void RegisterNoiseModule();
