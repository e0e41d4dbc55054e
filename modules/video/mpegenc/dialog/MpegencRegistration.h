#pragma once
// Makes the document's MPEG Encoder command open a CMpgencDlg.
void RegisterMpegencModule();
