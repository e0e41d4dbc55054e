/*
 * Builds the Invert and Mirror pages on CChoiceGroup and runs TemplateApply with what they hold. A
 * changed choice goes from the button index to a kTemplate value in the page, then by message to
 * the dialog's own copy. OnApply reads only those copies, so a page's change counts once its
 * message has been handled.
 */
#include "modules/still/template/dialog/TemplateDlg.h"

#include <QVBoxLayout>
#include <vector>

#include "doc/DibDoc.h"
#include "ui/ChoiceGroup.h"
#include "ui/PageMessages.h"

namespace {
// An index counted from 0, not the value: button 1 stands for kTemplateNo, which is 2.
constexpr int kNoButton = 1;  // the second button of a page: kTemplateNo, checked on opening
}  // namespace

CtpltChoicePage::CtpltChoicePage(const QString& title, const char* yes, const char* no, int message,
                                 QWidget* parent)
    : QWidget(parent), message_(message) {
    // The buttons' texts beside the values they set, in button order.
    const std::vector<LabelledValue<int>> choices = {{yes, kTemplateYes}, {no, kTemplateNo}};
    choices_ = new CChoiceGroup(title, LabelsOf(choices), ChoiceStyle::PushRow, 0, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(choices_);
    // Checks the button that fits the start of `value`, before the click handler is connected.
    choices_->Check(kNoButton);
    // `choices` is captured by copy because the vector ends with the constructor, while clicks
    // come later.
    connect(choices_, &CChoiceGroup::clicked, this, [this, choices](int index) {
        const int chosen = choices.at(static_cast<size_t>(index)).value;
        if (chosen == value) return;  // only a change is reported
        value = chosen;
        SendPageMessage(this, message_);
    });
    adjustSize();
}

CtpltDlg::CtpltDlg(QWidget* parent) : CModuleDialog(parent, "TEMPLATE: ") {}

// Sets the copies to what the new pages show, as the pages send nothing until a choice changes.
void CtpltDlg::OnInitDialog() {
    invert = kTemplateNo;
    mirror = kTemplateNo;
    invertPage_ = new CtpltChoicePage("Set Inverting", "Invert Me", "Do Not Invert", kMsgTemplateInvert);
    mirrorPage_ = new CtpltChoicePage("Set Mirroring", "Mirror Me", "Do Not Mirror", kMsgTemplateMirror);
    AddPage(invertPage_, "Invert");
    AddPage(mirrorPage_, "Mirror");
}

void CtpltDlg::OnAppMessage(int message) {
    if (message == kMsgTemplateInvert) invert = invertPage_->value;
    if (message == kMsgTemplateMirror) mirror = mirrorPage_->value;
}

void CtpltDlg::OnApply() {
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    const TemplateRun run = TemplateApply(*m_pDoc->StartImage(), invert, mirror, m_pDoc->ResultImage(1));
    SetReport(QString::fromStdString(run.report));
    m_pDoc->DisplayResults(true, false, false, kTemplateResultInfo, "", "");
}
