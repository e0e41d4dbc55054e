#pragma once
// "H264 Codec Configuration": the decoder's and the encoder's executable and
// configuration template. OK asks about each path that names nothing and
// then writes all four to the profile; both H.264 module dialogs open it
// from their "Codec Cfg" button.
#include <QDialog>
#include <array>

class QLineEdit;

namespace ostrel::h264 {

class CH264ConfigDlg : public QDialog {
    Q_OBJECT
public:
    // The boxes, in the order their paths are checked.
    enum Box { DecoderExe, DecoderCft, EncoderExe, EncoderCft };

    explicit CH264ConfigDlg(QWidget* parent = nullptr);
    QLineEdit* Edit(Box box) const { return edits_[box]; }

public slots:
    void accept() override;

private:
    void Browse(Box box);

    std::array<QLineEdit*, 4> edits_{};
};

}  // namespace ostrel::h264
