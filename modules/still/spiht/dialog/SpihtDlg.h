#pragma once
// CSpihtDlg: the SPIHT parameter front end, with its Bitrate, Smoothing and
// Decoder pages. Every page message copies the page's value and keeps Apply
// disabled; a new encoder rate pulls the decoder page to it.
#include "modules/still/spiht/SpihtParameters.h"
#include "ui/CodingRatePage.h"
#include "ui/ModuleDialog.h"

class CSpihtBitrateDlg : public CCodingRatePage {
public:
    explicit CSpihtBitrateDlg(float start, QWidget* parent = nullptr);
};

class CSpihtSmoothingDlg : public CValuePage<int> {
public:
    explicit CSpihtSmoothingDlg(int start, QWidget* parent = nullptr);
};

class CSpihtDecoderDlg : public CCodingRatePage {
public:
    explicit CSpihtDecoderDlg(float start, QWidget* parent = nullptr);
};

class CSpihtDlg : public CModuleDialog {
    Q_OBJECT
public:
    explicit CSpihtDlg(QWidget* parent = nullptr);

    SpihtParameters parameters;
    CSpihtBitrateDlg* BitratePage() const { return bitrate_; }
    CSpihtSmoothingDlg* SmoothingPage() const { return smoothing_; }
    CSpihtDecoderDlg* DecoderPage() const { return decoder_; }

protected:
    void OnInitDialog() override;
    void OnAppMessage(int message) override;
    void OnApply() override;  // OnSpihtApply: the button stays disabled

private:
    CSpihtBitrateDlg* bitrate_ = nullptr;
    CSpihtSmoothingDlg* smoothing_ = nullptr;
    CSpihtDecoderDlg* decoder_ = nullptr;
};
