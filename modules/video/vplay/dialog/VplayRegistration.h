#pragma once
// Makes the document's Video Player command open a CVplayDlg.
void RegisterVplayModule();
