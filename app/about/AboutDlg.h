#pragma once
// The modal about box: release information, the makers' notice, links to
// the program's documentation, a button that opens another welcome window,
// and on request the credits roll.
#include <QDialog>
#include <QImage>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>

#include "app/about/CreditsRoll.h"

class QPushButton;
namespace ostrel::about {
class CreditsArea;
}

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    // One pixel every 15 ms (about 65 pixels a second) keeps the lines
    // readable; a 1 ms period would scroll faster than anyone can read.
    static constexpr int kCreditsPeriodMs = 15;
    static constexpr int kCreditsWidth = 236;
    static constexpr int kCreditsHeight = 176;

    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;

    QPushButton* CreditsButton() const { return creditsButton_; }
    QPushButton* WelcomeButton() const { return welcomeButton_; }
    QPushButton* ReadMeButton() const { return readMeButton_; }
    QPushButton* FolderButton() const { return folderButton_; }

    bool CreditsRunning() const { return creditsTimer_.isActive(); }
    const ostrel::about::CreditsRoll& Roll() const { return *roll_; }
    const QImage& CreditsCanvas() const;
    // The picture of the bitmap line being drawn (null when none is held).
    const QImage& LineBitmap() const { return lineBitmap_; }

public slots:
    // The credits button: start the roll; it runs until the box closes.
    void OnCredits();
    // One tick of the roll (the timer's handler).
    void OnCreditsTick();
    void OnShowWelcomeScreen();

    void done(int result) override;

private:
    std::optional<int> LoadLineBitmap(const std::string& name);
    void StopCredits();

    QTimer creditsTimer_;
    std::unique_ptr<ostrel::about::CreditsRoll> roll_;
    ostrel::about::CreditsArea* creditsArea_ = nullptr;
    QImage lineBitmap_;
    QPushButton* creditsButton_ = nullptr;
    QPushButton* welcomeButton_ = nullptr;
    QPushButton* readMeButton_ = nullptr;
    QPushButton* folderButton_ = nullptr;
};
