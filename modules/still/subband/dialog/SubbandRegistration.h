#pragma once
// Makes the document's Subband Coding command open a CSbcDlg.
void RegisterSubbandModule();
