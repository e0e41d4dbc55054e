#pragma once
// Makes the document's Subsampling command open a CSsDlg.
void RegisterSubsamplingModule();
