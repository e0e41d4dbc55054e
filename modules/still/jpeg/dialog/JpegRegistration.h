#pragma once
// Makes the document's JPEG command open a CJpegDlg.
void RegisterJpegModule();
