#pragma once
// Makes the document's DPCM command open a CDpcmDlg.
void RegisterDpcmModule();
