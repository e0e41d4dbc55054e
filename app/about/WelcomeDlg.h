#pragma once
// The modeless welcome window shown at start-up and from the about box:
// a progress bar fills in two seconds, then the window closes and deletes
// itself. Several may be open at once.
#include <QDialog>
#include <QTimer>

#include "app/about/WelcomeProgress.h"

class QProgressBar;

class CWelcomeDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWelcomeDlg(QWidget* parent = nullptr);

    QProgressBar* ProgressBar() const { return progressBar_; }
    const ostrel::about::WelcomeProgress& Progress() const { return progress_; }

private slots:
    void OnTimer();

private:
    QTimer timer_;
    ostrel::about::WelcomeProgress progress_;
    QProgressBar* progressBar_ = nullptr;
};
