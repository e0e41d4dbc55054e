#pragma once
// Makes the document's H.264 Encoder command open a CH264EncDlg.
void RegisterH264EncModule();
