#pragma once
// The MPEG decoder dialog's five pages: Operation (what the frames show),
// Display (colour, vector overlay, no B frames), Video (frame by frame or
// a number of loops), Wireless Channel (simulate a transmission of the
// stream, reload the original) and Save... (the file the first pass is
// saved to).
#include <QString>
#include <QWidget>
#include <string>

class CChoiceGroup;
class CMpgdecDlg;
class QAbstractButton;
class QCheckBox;
class QPushButton;

class CMpgdecOperationDlg : public QWidget {
    Q_OBJECT
public:
    explicit CMpgdecOperationDlg(QWidget* parent = nullptr);
    int value = 0;  // kOutputDecoded, kOutputPrediction, kOutputDifference
    QAbstractButton* Button(int index) const;

private:
    CChoiceGroup* choices_;
};

class CMpgdecDisplayDlg : public QWidget {
    Q_OBJECT
public:
    explicit CMpgdecDisplayDlg(QWidget* parent = nullptr);
    int colour = 1;
    int overlay = 0;
    int noBFrames = 0;
    QCheckBox* ColourBox() const { return colourBox_; }
    QCheckBox* OverlayBox() const { return overlayBox_; }
    QCheckBox* NoBBox() const { return noBBox_; }

private:
    QCheckBox* colourBox_;
    QCheckBox* overlayBox_;
    QCheckBox* noBBox_;
};

class CMpgdecVideoDlg : public QWidget {
    Q_OBJECT
public:
    explicit CMpgdecVideoDlg(QWidget* parent = nullptr);
    int frameByFrame = 0;
    int loops = 1;
    // 0 "Frame-by-Frame", 1 "1", 2 "3", 3 "5", 4 "10".
    QAbstractButton* Button(int index) const;

private:
    CChoiceGroup* choices_;
};

class CMpgdecChannelDlg : public QWidget {
    Q_OBJECT
public:
    CMpgdecChannelDlg(CMpgdecDlg& owner, QWidget* parent = nullptr);

    // "Simulate Wireless Channel" and "Reload Original".
    void OnMpgdecchannelOk();
    void OnReloadOriginal();
    QPushButton* SimulateButton() const { return simulate_; }
    QPushButton* ReloadButton() const { return reload_; }

    // The original stream, kept at the first simulation.
    std::string savedPath = "__not__filled__yet__";
    QString savedCaption;
    std::string savedTitle;

private:
    CMpgdecDlg& owner_;
    QPushButton* simulate_;
    QPushButton* reload_;
};

class CMpgdecSaveDlg : public QWidget {
    Q_OBJECT
public:
    CMpgdecSaveDlg(CMpgdecDlg& owner, QWidget* parent = nullptr);
    std::string fileName;
    int request = 0;
    void OnSave();
    QPushButton* SaveButton() const { return save_; }

private:
    CMpgdecDlg& owner_;
    QPushButton* save_;
};
