#pragma once
// Makes the document's MPEG Decoder command open a CMpgdecDlg.
void RegisterMpegdecModule();
