#include "modules/still/pcm/dialog/PcmDlg.h"

#include <QApplication>
#include <QCheckBox>

#include "doc/DibDoc.h"
#include "doc/DocRegistry.h"
#include "modules/still/pcm/PcmCoder.h"
#include "modules/still/pcm/dialog/PcmPages.h"

CPcmDlg::CPcmDlg(QWidget* parent) : CModuleDialog(parent, "PCM: ") {}

void CPcmDlg::OnInitDialog() {
    applied_ = PcmSettings{0, 0.0f, 0.0f, 0};
    pending_ = PcmSettings{1, 0.0f, 0.0f, 0};
    errors_ = new CPcmErrorsDlg;
    bitrate_ = new CPcmBitrateDlg;
    dithering_ = new CPcmDitheringDlg;
    AddPage(bitrate_, "Bitrate");
    AddPage(dithering_, "Dithering");
    AddPage(errors_, "Errors");
}

void CPcmDlg::OnAppMessage(int message) {
    switch (message) {
        case kMsgBitrate: {
            // "1".."6" as themselves, any other state 7.
            const int checked = bitrate_->rates.Checked();
            pending_.bits = checked >= 0 && checked < 6 ? checked + 1 : 7;
            break;
        }
        case kMsgPcmDithering: {
            static constexpr float kSteps[] = {0.75f, 1.0f, 1.5f, 2.0f};
            const int checked = dithering_->steps.Checked();
            pending_.ditherStep = checked >= 0 ? kSteps[checked] : 0.0f;
            pending_.subtractDither = dithering_->subtractDither->isChecked() ? 1 : 0;
            break;
        }
        case kMsgErrors: {
            static constexpr float kProbabilities[] = {0.005f, 0.001f, 0.0005f, 0.0001f};
            const int checked = errors_->probabilities.Checked();
            pending_.errorProbability = checked >= 0 ? kProbabilities[checked] : 0.0f;
            break;
        }
        default:
            return;
    }
    EnableApply(true);
}

void CPcmDlg::OnApply() {
    applied_ = pending_;
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    PcmRun run;
    const bool done = PcmApply(applied_, *m_pDoc->StartImage(), &m_pDoc->ResultImage(1), &run);
    SetReport(QString::fromStdString(run.report));
    if (done) m_pDoc->DisplayResults(true, false, false, QString::fromStdString(run.information), QString(), QString());
    QApplication::restoreOverrideCursor();
}

void RegisterPcmModule() {
    ostrel::doc::RegisterModule(ModuleSlot::Pcm, [](QWidget* parent) { return new CPcmDlg(parent); });
}
