#pragma once
// Makes the document's menu-less resize command (32835) open a CResizeDlg.
void RegisterResizeModule();
