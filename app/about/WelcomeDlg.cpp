/*
 * Builds a borderless window of fixed size and lets a timer drive it: each timeout advances the
 * progress count, which either moves the bar or says that it is time to close. The count lives in
 * the progress object, and the bar only displays it.
 */
#include "app/about/WelcomeDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "app/about/AboutResources.h"
#include "app/about/AboutTexts.h"

using ostrel::about::WelcomeProgress;

CWelcomeDlg::CWelcomeDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    // Closing deletes the dialog, so it must be created with new and not touched by its creator
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle("Ostrel");

    // Without a caption the window needs a border of its own.
    auto* frame = new QFrame;
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(2);

    auto* banner = new QLabel;
    banner->setPixmap(QPixmap::fromImage(ostrel::about::LoadAboutBitmap("welcomebanner")));
    banner->setAlignment(Qt::AlignCenter);
    auto* picture = new QLabel;
    picture->setPixmap(QPixmap::fromImage(ostrel::about::LoadAboutBitmap("welcomepicture")));
    picture->setAlignment(Qt::AlignTop);
    auto* message = new QLabel(QString::fromStdString(ostrel::about::WelcomeText()));
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* release = new QLabel(QString::fromStdString(ostrel::about::WelcomeReleaseText()));

    progressBar_ = new QProgressBar;
    progressBar_->setRange(0, WelcomeProgress::kBarMaximum);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);

    auto* middle = new QHBoxLayout;
    middle->addWidget(picture);
    middle->addWidget(message, 1);

    // The layouts give the widgets their parents: those added here go to the frame, and the frame
    // to the dialog, which deletes them all with itself.
    auto* inner = new QVBoxLayout(frame);
    inner->addWidget(banner);
    inner->addLayout(middle, 1);
    inner->addWidget(release);
    inner->addWidget(progressBar_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    setFixedSize(420, 300);

    timer_.setInterval(WelcomeProgress::kPeriodMs);
    connect(&timer_, &QTimer::timeout, this, &CWelcomeDlg::OnTimer);
    timer_.start();
}

void CWelcomeDlg::OnTimer() {
    if (progress_.Tick()) {
        // Stopped first so that no further timeout arrives while the closed dialog awaits
        // deletion. Qt defers that deletion to the event loop, so this slot can still return
        // normally.
        timer_.stop();
        close();
        return;
    }
    progressBar_->setValue(progress_.BarPosition());
}
