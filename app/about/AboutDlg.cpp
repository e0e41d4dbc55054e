/*
 * Builds the about box, drives its credits and hands its welcome windows on when it closes. A
 * timer tick asks the roll for the next frame, and the credits area draws that frame as one new
 * pixel row. For a bitmap line the roll calls back into LoadLineBitmap, which leaves the picture
 * in lineBitmap_ for the ticks that draw it. Closing goes through done, which stops the timer
 * before the box goes away.
 */
#include "app/about/AboutDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/about/AboutResources.h"
#include "app/about/AboutTexts.h"
#include "app/about/CreditsArea.h"
#include "app/about/DocumentationLinks.h"
#include "app/about/WelcomeDlg.h"

using namespace ostrel::about;

namespace {

// A name without a picture gives an empty label, as LoadAboutBitmap then returns a null image.
QLabel* PictureLabel(const QString& bitmapName) {
    auto* label = new QLabel;
    label->setPixmap(QPixmap::fromImage(LoadAboutBitmap(bitmapName)));
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    return label;
}

QLabel* TextLabel(const std::string& text) {
    auto* label = new QLabel(QString::fromStdString(text));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    return label;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About Ostrel");
    setModal(true);

    auto* okButton = new QPushButton("OK");
    okButton->setDefault(true);
    creditsButton_ = new QPushButton("&Credits and Notice");
    welcomeButton_ = new QPushButton("Show Welcome Screen");
    readMeButton_ = new QPushButton("Ostrel Read Me");
    folderButton_ = new QPushButton("Ostrel Folder");

    creditsArea_ = new CreditsArea(QSize(kCreditsWidth, kCreditsHeight), LoadAboutBitmap("creditsstart"));
    // The roll knows bitmaps only by name and height; the pictures themselves stay with the
    // dialog.
    roll_ = std::make_unique<CreditsRoll>(
        StandardCreditsTable(), [this](const std::string& name) { return LoadLineBitmap(name); });

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(okButton);
    buttons->addWidget(creditsButton_);
    buttons->addWidget(welcomeButton_);
    buttons->addStretch();

    auto* top = new QHBoxLayout;
    top->addWidget(PictureLabel("aboutprogram"));
    top->addWidget(TextLabel(ReleaseText()), 1);
    top->addLayout(buttons);

    auto* side = new QVBoxLayout;
    side->addWidget(TextLabel(NoticeText()), 1);
    side->addWidget(readMeButton_);
    side->addWidget(folderButton_);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(creditsArea_, 0, Qt::AlignTop);
    bottom->addLayout(side, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom, 1);
    // Ties the box to the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    creditsTimer_.setTimerType(Qt::PreciseTimer);
    creditsTimer_.setInterval(kCreditsPeriodMs);
    connect(&creditsTimer_, &QTimer::timeout, this, &CAboutDlg::OnCreditsTick);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(creditsButton_, &QPushButton::clicked, this, &CAboutDlg::OnCredits);
    connect(welcomeButton_, &QPushButton::clicked, this, &CAboutDlg::OnShowWelcomeScreen);
    connect(readMeButton_, &QPushButton::clicked, this, [] { OpenDocumentationLink(ReadMeUrl()); });
    connect(folderButton_, &QPushButton::clicked, this,
            [] { OpenDocumentationLink(DocumentationFolderUrl()); });
}

CAboutDlg::~CAboutDlg() = default;

const QImage& CAboutDlg::CreditsCanvas() const { return creditsArea_->Canvas(); }

// The button is disabled at the first press, so the roll is started once per box.
void CAboutDlg::OnCredits() {
    creditsButton_->setEnabled(false);
    if (!roll_->Stopped()) creditsTimer_.start();
}

void CAboutDlg::OnCreditsTick() {
    const std::optional<CreditsFrame> frame = roll_->Tick();
    if (!frame) {
        creditsTimer_.stop();
        return;
    }
    // Tick has to come first, since it may have just loaded the picture passed here.
    creditsArea_->Advance(*frame, frame->style == CreditsStyle::Bitmap ? lineBitmap_ : QImage());
    // Released only after the drawing above, because the last row of a bitmap line still needs it.
    if (!roll_->BitmapInProgress()) lineBitmap_ = QImage();
}

// Returns the height in pixels, which tells the roll how many rows the line takes; no value means
// the picture could not be loaded, and lineBitmap_ is then null.
std::optional<int> CAboutDlg::LoadLineBitmap(const std::string& name) {
    lineBitmap_ = LoadAboutBitmap(QString::fromStdString(name));
    if (lineBitmap_.isNull()) {
        // The roll shows a message box next; no tick may run behind it.
        creditsTimer_.stop();
        return std::nullopt;
    }
    return lineBitmap_.height();
}

void CAboutDlg::OnShowWelcomeScreen() {
    // While this modal box is up the welcome window belongs to it: stacked
    // above it, and not shut out by its modality. When the box ends the
    // window passes to the main window, so that it outlives the box.
    auto* welcome = new CWelcomeDlg(this);
    welcome->show();
    welcome->raise();
    welcome->activateWindow();
}

void CAboutDlg::done(int result) {
    creditsTimer_.stop();
    lineBitmap_ = QImage();
    // Without a parent the owner is null, and the welcome windows become top-level windows of
    // their own.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    // Children still attached would be deleted with the box. The list is a copy, so changing
    // parents inside the loop does not disturb it.
    for (CWelcomeDlg* welcome : findChildren<CWelcomeDlg*>(Qt::FindDirectChildrenOnly)) {
        const Qt::WindowFlags flags = welcome->windowFlags();
        // The flags are passed along because setParent without them would turn the window into an
        // embedded widget. Changing the parent also hides it, hence the show that follows.
        welcome->setParent(owner, flags);
        welcome->show();
    }
    QDialog::done(result);
}
