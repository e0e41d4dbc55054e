/*
 * Builds a form of two edit boxes and reports edits to the surrounding dialog by message number.
 * The base class keeps the current texts as strings, and the two derived pages supply only
 * captions, opening texts and a message. Their accessors read those strings, not the boxes.
 */
#include "modules/analysis/noise/dialog/NoisePages.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "modules/analysis/noise/NoiseSettings.h"
#include "ui/ModuleDialog.h"
#include "ui/PageMessages.h"

CNoiseFieldsPage::CNoiseFieldsPage(const char* firstLabel, const char* firstText, const char* secondLabel,
                                   const char* secondText, int message, QWidget* parent)
    : QWidget(parent), firstText_(firstText), secondText_(secondText) {
    first_ = new QLineEdit(firstText_, this);
    second_ = new QLineEdit(secondText_, this);
    auto* form = new QFormLayout;
    form->addRow(firstLabel, first_);
    form->addRow(secondLabel, second_);
    QVBoxLayout* layout = NewPageLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    // Connected after the opening texts are in: only changes are reported.
    for (QLineEdit* edit : {first_, second_})
        connect(edit, &QLineEdit::textChanged, this, [this, message] {
            // Both strings are stored before the message goes out, so a dialog that handles it
            // finds the texts of this edit.
            firstText_ = first_->text();
            secondText_ = second_->text();
            SendPageMessage(this, message);
        });
    adjustSize();
}

// Low must be the first pair and High the second, because Low() returns firstText_ and High()
// returns secondText_.
CNoiseUniformDlg::CNoiseUniformDlg(QWidget* parent)
    : CNoiseFieldsPage("Low", kNoiseLow.initialText, "High", kNoiseHigh.initialText, kMsgNoiseUniform, parent) {}

CGaussNoiseParametersDlg::CGaussNoiseParametersDlg(QWidget* parent)
    : CNoiseFieldsPage("Mean", kNoiseMean.initialText, "StDev", kNoiseStdDev.initialText, kMsgNoiseGaussian,
                       parent) {}
