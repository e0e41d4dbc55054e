/*
 * Shows four codec paths in edit boxes and moves them from the profile to the screen and back. The
 * constructor, Browse and accept all index the same table and the same array of edits, so one
 * number stands for one box throughout. The profile is written only in accept, after its
 * questions, so Cancel has nothing to undo.
 */
#include "modules/video/h264/dialog/H264ConfigDlg.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "modules/video/h264/H264CodecPaths.h"
#include "modules/video/h264/dialog/H264CodecFiles.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/qt/Profile.h"

namespace ostrel::h264 {
namespace {
// Codec and kind select the profile path, and name becomes the edit's object name; the button's is
// the same with "Browse" added.
struct BoxText {
    Codec codec;
    CodecFileKind kind;
    const char* group;
    const char* question;
    const char* name;
};
// The rows must keep the order of the Box enum, since Browse uses a Box as the index: EncoderExe
// is 2, so row 2 has to be the encoder's executable.
constexpr BoxText kBoxes[4] = {
    {Codec::Decoder, CodecFileKind::Executable, "Decoder executable",
     "Decoder Executable does not appear to be a valid file. Continue?", "decoderExe"},
    {Codec::Decoder, CodecFileKind::Template, "Decoder configuration template",
     "Decoder Configuration Template does not appear to be a valid file. Continue?", "decoderCft"},
    {Codec::Encoder, CodecFileKind::Executable, "Encoder executable",
     "Encoder Executable does not appear to be a valid file. Continue?", "encoderExe"},
    {Codec::Encoder, CodecFileKind::Template, "Encoder configuration template",
     "Encoder Configuration Template does not appear to be a valid file. Continue?", "encoderCft"},
};
}  // namespace

CH264ConfigDlg::CH264ConfigDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("H264 Codec Configuration");
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < 4; ++i) {
        auto* group = new QGroupBox(kBoxes[i].group);
        auto* row = new QHBoxLayout(group);
        edits_[i] = new QLineEdit(QString::fromStdString(GetProfileCodecPath(kBoxes[i].codec, kBoxes[i].kind)));
        edits_[i]->setObjectName(kBoxes[i].name);
        edits_[i]->setMinimumWidth(380);
        auto* browse = new QPushButton("Browse");
        browse->setObjectName(QString(kBoxes[i].name) + "Browse");
        // Push buttons in a QDialog are auto-default, so Enter in an edit could otherwise press a
        // Browse button instead of OK.
        browse->setAutoDefault(false);
        // The index is captured by value because the loop has ended long before a click arrives.
        connect(browse, &QPushButton::clicked, this, [this, i] { Browse(static_cast<Box>(i)); });
        row->addWidget(edits_[i], 1);
        row->addWidget(browse);
        layout->addWidget(group);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CH264ConfigDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CH264ConfigDlg::Browse(Box box) {
    const std::string chosen = BrowseCodecFile(this, kBoxes[box].kind, edits_[box]->text().toStdString());
    // An empty result is a cancelled dialog and leaves the typed text alone.
    if (!chosen.empty()) edits_[box]->setText(QString::fromStdString(chosen));
}

void CH264ConfigDlg::accept() {
    // This pass only asks. A No to the third question returns with the dialog still open and none
    // of the paths written, which is why the writing has a loop of its own.
    for (int i = 0; i < 4; ++i) {
        const std::string path = edits_[i]->text().toStdString();
        // Only a file that is not there is questioned: one that cannot be
        // examined is there, and its use says why it fails.
        if (platform::IsMissing(platform::ExamineError(path)) && !platform::AskYesNo(kBoxes[i].question)) return;
    }
    for (int i = 0; i < 4; ++i)
        WriteProfileCodecPath(kBoxes[i].codec, kBoxes[i].kind, edits_[i]->text().toStdString());
    platform::SaveCodecPaths(Settings());
    QDialog::accept();
}

}  // namespace ostrel::h264
