#pragma once
// Makes the document's Vector Quantization command open a CVqDlg.
void RegisterVqModule();
