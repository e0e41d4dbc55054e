#pragma once
// Makes the document's Discrete Cosine Transform command open a CDctDlg.
void RegisterDctModule();
