#pragma once
// Makes the document's Motion Estimation command open a CMeDlg.
void RegisterMeModule();
