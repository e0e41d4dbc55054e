#pragma once
// Makes the document's Fractal Coding command open a CFractalDlg.
void RegisterFractalModule();
