#pragma once
// CJpeg2000Dlg: the JPEG2000 parameter front end. Six pages have tabs
// (Encode, Quant, Levls, Decode, Vismask, Tiling); the boosting and
// scalable-decoding pages are made and owned but never shown. The dialog
// keeps the parameters consistent: the Decode page offers only rates up to
// the encoding rate, and lossless quantization or spatial scaling take the
// rate pages out of use. Apply stays disabled.
#include "modules/still/jpeg2000/Jpeg2000Parameters.h"
#include "ui/ModuleDialog.h"

class CJpeg2000EncodeDlg;
class CJpeg2000QuantDlg;
class CJpeg2000LevelsDlg;
class CJpeg2000DecodeDlg;
class CJpeg2000TilingDlg;
class CJpeg2000VismaskDlg;
class CJpeg2000BoostDlg;
class CJpeg2000ScalableDlg;

// The tabs, in the order they are added.
enum Jpeg2000Tab { kTabEncode, kTabQuant, kTabLevels, kTabDecode, kTabVismask, kTabTiling };

class CJpeg2000Dlg : public CModuleDialog {
    Q_OBJECT
public:
    explicit CJpeg2000Dlg(QWidget* parent = nullptr);

    Jpeg2000Parameters parameters;

    CJpeg2000EncodeDlg* EncodePage() const { return encode_; }
    CJpeg2000QuantDlg* QuantPage() const { return quant_; }
    CJpeg2000LevelsDlg* LevelsPage() const { return levels_; }
    CJpeg2000DecodeDlg* DecodePage() const { return decode_; }
    CJpeg2000TilingDlg* TilingPage() const { return tiling_; }
    CJpeg2000VismaskDlg* VismaskPage() const { return vismask_; }
    CJpeg2000BoostDlg* BoostPage() const { return boost_; }
    CJpeg2000ScalableDlg* ScalablePage() const { return scalable_; }

protected:
    void OnInitDialog() override;
    void OnAppMessage(int message) override;
    void OnApply() override;  // the button stays disabled

private:
    void OnEncodingRate();
    void OnJpeg2000Decopt();
    void OnScaling();
    void OnQuantization();
    // Levels "2" and "3" are out of use while spatial scaling is on.
    void EnableLowLevels(bool enable);

    CJpeg2000EncodeDlg* encode_ = nullptr;
    CJpeg2000QuantDlg* quant_ = nullptr;
    CJpeg2000LevelsDlg* levels_ = nullptr;
    CJpeg2000DecodeDlg* decode_ = nullptr;
    CJpeg2000TilingDlg* tiling_ = nullptr;
    CJpeg2000VismaskDlg* vismask_ = nullptr;
    CJpeg2000BoostDlg* boost_ = nullptr;
    CJpeg2000ScalableDlg* scalable_ = nullptr;
};
