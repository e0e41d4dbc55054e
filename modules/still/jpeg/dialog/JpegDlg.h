#pragma once
// CJpegDlg: the JPEG module's dialog. Six pages (Bitrate, Quant, Huffman,
// Smooth, Markers, Errors) set the pending settings; Apply copies them and
// runs the module's core (JpegApply.h) on the document's start
// picture, shows the decoded picture as the first result and the figures
// in the report box.
#include "modules/still/jpeg/JpegApply.h"
#include "ui/ModuleDialog.h"

class CJpegBitrateDlg;
class CJpegQuantDlg;
class CJpegHuffmanDlg;
class CJpegSmoothDlg;
class CJpegMarkersDlg;
class CChannelErrorsPage;

class CJpegDlg : public CModuleDialog {
    Q_OBJECT
public:
    explicit CJpegDlg(QWidget* parent = nullptr);

    JpegModuleSettings applied;  // the settings of the current (last) run
    JpegModuleSettings pending;  // written by the page messages

    CJpegBitrateDlg* bitratePage = nullptr;
    CJpegQuantDlg* quantPage = nullptr;
    CJpegHuffmanDlg* huffmanPage = nullptr;
    CJpegSmoothDlg* smoothPage = nullptr;
    CJpegMarkersDlg* markersPage = nullptr;
    CChannelErrorsPage* errorsPage = nullptr;

protected:
    void OnInitDialog() override;
    void OnAppMessage(int message) override;
    void OnApply() override;
};
