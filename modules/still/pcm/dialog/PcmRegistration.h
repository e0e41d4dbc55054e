#pragma once
// Makes the document's PCM command open a CPcmDlg.
void RegisterPcmModule();
