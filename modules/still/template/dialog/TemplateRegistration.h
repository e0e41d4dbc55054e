#pragma once
// Makes the document's Template Example command open a CtpltDlg.
void RegisterTemplateModule();
