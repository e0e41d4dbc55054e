#pragma once
// Makes the document's EZW command open a CEzwDlg.
void RegisterEzwModule();
