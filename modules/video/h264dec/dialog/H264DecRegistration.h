#pragma once
// Makes the document's H.264 Decoder command open a CH264DecDlg.
void RegisterH264DecModule();
