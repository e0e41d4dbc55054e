#pragma once
// Makes the document's SPIHT command open a CSpihtDlg.
void RegisterSpihtModule();
