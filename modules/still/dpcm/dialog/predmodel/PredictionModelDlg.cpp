/*
 * Wraps the shared model chooser in a modal dialog whose result code carries the answer. Each
 * click is copied into m_iModel, and OK passes that value to done(), so the caller needs no access
 * to the dialog after it closes.
 */
#include "modules/still/dpcm/dialog/predmodel/PredictionModelDlg.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "modules/still/dpcm/dialog/predmodel/PredictionModelChoices.h"
#include "ui/Dialogs.h"

CPredictionModelDlg::CPredictionModelDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Prediction Model Selection");
    // The model starts at 3, so pressing OK without a click returns 3.
    choices = new CPredictionModelChoices("Set a Prediction Model", m_iModel, this);
    ok = new QPushButton("OK", this);
    cancel = new QPushButton("Cancel", this);
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(choices);
    layout->addLayout(buttons);
    connect(choices, &CPredictionModelChoices::chosen, this, [this](int model) { m_iModel = model; });
    // The result of the run is the model itself, 0 for Cancel (or Escape).
    connect(ok, &QPushButton::clicked, this, [this] { done(m_iModel); });
    // 0 equals QDialog::Rejected, the result Escape gives, so both ways out look the same to the
    // caller.
    connect(cancel, &QPushButton::clicked, this, [this] { done(0); });
}

int ChoosePredictionModel(QWidget* parent) {
    CPredictionModelDlg dialog(parent);
    return ostrel::ui::RunModal(dialog);
}
