/*
 * Lets the user choose inverting and mirroring on two pages and runs TemplateApply with the
 * choices. A click stores the button's id in its page and sends the page's message; the dialog
 * then copies that value, and OnApply passes the copies on. The ids are the numbers TemplateApply
 * expects, 1 for yes and 2 for no.
 */
#include "modules/still/template/TemplateDlg.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "doc/DibDoc.h"
#include "doc/DocRegistry.h"
#include "modules/still/template/TemplateCore.h"
#include "ui/PageMessages.h"

CtpltChoicePage::CtpltChoicePage(const QString& group, const QString& yes, const QString& no, int message,
                                 QWidget* parent)
    : QWidget(parent), buttons_(new QButtonGroup(this)), message_(message) {
    auto* box = new QGroupBox(group);
    auto* column = new QVBoxLayout(box);
    // Counting from 1 gives the yes button id 1 and the no button id 2, the numbers `value` holds.
    int id = 1;
    for (const QString& text : {yes, no}) {
        auto* button = new QPushButton(text);
        button->setCheckable(true);
        // Keeps Enter in the dialog from pressing one of these buttons.
        button->setAutoDefault(false);
        buttons_->addButton(button, id++);
        column->addWidget(button);
    }
    // Matches the start of `value`, 2; checking a button from code does not emit idClicked, so no
    // message is sent.
    buttons_->button(2)->setChecked(true);
    connect(buttons_, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == value) return;  // only a change is reported
        value = id;
        SendPageMessage(this, message_);
    });
    (new QVBoxLayout(this))->addWidget(box);
    adjustSize();
}

CtpltDlg::CtpltDlg(QWidget* parent) : CModuleDialog(parent, "TEMPLATE: ") {}

// The dialog's copies start at the same 2 as the new pages, so an Apply before any click leaves
// the picture unchanged in both respects.
void CtpltDlg::OnInitDialog() {
    invert = 2;
    mirror = 2;
    invertPage_ = new CtpltChoicePage("Set Inverting", "Invert Me", "Do Not Invert", kMsgTemplateInvert);
    mirrorPage_ = new CtpltChoicePage("Set Mirroring", "Mirror Me", "Do Not Mirror", kMsgTemplateMirror);
    AddPage(invertPage_, "Invert");
    AddPage(mirrorPage_, "Mirror");
}

void CtpltDlg::OnAppMessage(int message) {
    if (message == kMsgTemplateInvert) invert = invertPage_->value;
    if (message == kMsgTemplateMirror) mirror = mirrorPage_->value;
}

// The result picture is filled before DisplayResults is called to show it.
void CtpltDlg::OnApply() {
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    const TemplateRun run = TemplateApply(*m_pDoc->StartImage(), invert, mirror, m_pDoc->ResultImage(1));
    SetReport(QString::fromStdString(run.report));
    m_pDoc->DisplayResults(true, false, false, kTemplateResultInfo, "", "");
}

void RegisterTemplateModule() {
    ostrel::doc::RegisterModule(ModuleSlot::Template, [](QWidget* parent) { return new CtpltDlg(parent); });
}
