#pragma once
// CEzwDlg: the EZW parameter front end, with its Encoder, Levels and Decoder
// pages. Every page message copies the page's value and keeps Apply
// disabled; a new encoder rate pulls the decoder page to it.
#include "modules/still/ezw/EzwParameters.h"
#include "ui/CodingRatePage.h"
#include "ui/ModuleDialog.h"

class CEzwEncoderDlg : public CCodingRatePage {
public:
    explicit CEzwEncoderDlg(float start, QWidget* parent = nullptr);
};

// Buttons "2" .. "9" for 1 .. 8 levels; those the picture is too small for
// are greyed (EzwLevelOffered).
class CEzwLevelsDlg : public CValuePage<int> {
public:
    CEzwLevelsDlg(int start, int width, int height, QWidget* parent = nullptr);
};

class CEzwDecoderDlg : public CCodingRatePage {
public:
    explicit CEzwDecoderDlg(float start, QWidget* parent = nullptr);
};

class CEzwDlg : public CModuleDialog {
    Q_OBJECT
public:
    explicit CEzwDlg(QWidget* parent = nullptr);

    EzwParameters parameters;
    CEzwEncoderDlg* EncoderPage() const { return encoder_; }
    CEzwLevelsDlg* LevelsPage() const { return levels_; }
    CEzwDecoderDlg* DecoderPage() const { return decoder_; }

protected:
    void OnInitDialog() override;
    void OnAppMessage(int message) override;
    void OnApply() override;  // OnEzwApply: the button stays disabled

private:
    CEzwEncoderDlg* encoder_ = nullptr;
    CEzwLevelsDlg* levels_ = nullptr;
    CEzwDecoderDlg* decoder_ = nullptr;
};
