// Several documents in the main window: which document is active, which
// module dialog the column shows, where new documents open, and how the
// menu bar is reached from the keyboard.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <optional>

#include "app/MainFrame.h"
#include "app/OstrelApp.h"
#include "app/SelectWindowDlg.h"
#include "doc/DibDoc.h"
#include "doc/DibFrame.h"
#include "doc/DibView.h"
#include "doc/DocRegistry.h"
#include "doc/ViewGeometry.h"
#include "doc/WindowArrangement.h"
#include "tests/app/ModuleAppFixture.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/TestSupport.h"
#include "ui/Dialogs.h"
#include "ui/ModuleDialog.h"

using namespace ostrel::test;

namespace {

std::vector<uint8_t> StillPicture(int width, int height, int seed) {
    BmpSpec spec;
    spec.width = width;
    spec.height = height;
    spec.pixels.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < spec.pixels.size(); ++i) spec.pixels[i] = ((i * seed) % 256) * 0x010101;
    return MakeBmp(spec);
}

// The dialogs the column shows now.
std::vector<CModuleDialog*> ShownDialogs(CMainFrame* main) {
    std::vector<CModuleDialog*> shown;
    for (CModuleDialog* d : main->findChildren<CModuleDialog*>())
        if (d->isVisible()) shown.push_back(d);
    return shown;
}

// The document whose picture window has the focus, if any.
CDibDoc* FocusedDocument() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (auto* frame = qobject_cast<CDibFrame*>(w)) return frame->Document();
    return nullptr;
}

// A control on a page that a click sets without opening anything (a list
// would open its pop-up).
QWidget* PlainControl(QWidget* page) {
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled() || qobject_cast<QPushButton*>(w)) continue;
        if (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QLineEdit*>(w) ||
            qobject_cast<QAbstractSpinBox*>(w))
            return w;
    }
    return nullptr;
}

// Counts the events of one type an object receives.
class EventCounter : public QObject {
public:
    EventCounter(QObject* watched, QEvent::Type type) : type_(type) { watched->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_) ++count;
        return false;
    }
    int count = 0;

private:
    QEvent::Type type_;
};

class DocumentColumn : public ModuleAppFixture {
protected:
    void SetUp() override {
        ModuleAppFixture::SetUp();
        if (HasFatalFailure()) return;
        main_ = app_.MainFrame();
        main_->activateWindow();
        QApplication::setActiveWindow(main_);
        ASSERT_TRUE(QTest::qWaitForWindowActive(main_));
    }
    void AfterExit() override { CloseStreams(); }
    CDibDoc* Open(const std::string& file) {
        CDibDoc* doc = app_.OpenDocumentFile(QString::fromStdString(dir_.File(file)));
        QCoreApplication::processEvents();
        EXPECT_NE(doc, nullptr) << file << ": " << messages_.Last();
        return doc;
    }
    CDibDoc* OpenStill(const std::string& name, int seed) {
        WriteBytes(dir_.File(name + ".bmp"), StillPicture(64, 64, seed));
        return Open(name + ".bmp");
    }
    // One document of every kind and a second still picture, so every
    // module is offered by one of them while others are open beside it.
    void OpenEveryKind() {
        OpenOneOfEveryKind();
        docs_.push_back(OpenStill("plasma", 11));
    }
    void Activate(CDibDoc* doc) {
        main_->MdiArea()->setActiveSubWindow(doc->StartFrame());
        QCoreApplication::processEvents();
    }

    CMainFrame* main_ = nullptr;
};

}  // namespace

TEST_F(DocumentColumn, ClickingAPageControlThenATabKeepsTheDocumentActive) {
    OpenEveryKind();
    int checked = 0;
    for (int s = 0; s < kModuleSlotCount; ++s) {
        const auto slot = static_cast<ModuleSlot>(s);
        if (!ostrel::doc::HasModule(slot)) continue;
        SCOPED_TRACE(Module(slot).caption);
        CDibDoc* doc = Offering(slot);
        ASSERT_NE(doc, nullptr);
        Activate(doc);
        doc->LaunchModule(slot);
        QCoreApplication::processEvents();
        CModuleDialog* dialog = doc->ModuleDialog(slot);
        ASSERT_NE(dialog, nullptr);
        CXTabCtrl& tabs = dialog->Tabs();
        // The first page with a plain control and another tab to go to.
        int from = -1, to = -1;
        QWidget* control = nullptr;
        for (int i = 0; i < tabs.GetItemCount() && !control; ++i) {
            if (!tabs.IsTabEnabled(i)) continue;
            tabs.SetCurSel(i);
            QCoreApplication::processEvents();
            control = tabs.GetPage(i) ? PlainControl(tabs.GetPage(i)) : nullptr;
            from = i;
        }
        if (!control) continue;  // a dialog without plain controls
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(5, control->height() / 2));
        QCoreApplication::processEvents();
        ASSERT_EQ(main_->ActiveDocument(), doc) << "after the click on the page";
        // The click may have enabled or disabled tabs.
        for (int i = 0; i < tabs.GetItemCount(); ++i)
            if (i != from && tabs.IsTabEnabled(i)) to = i;
        if (to < 0) continue;  // no other page to change to
        ++checked;
        CMultiRowTabBar* bar = tabs.TabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->WrappedTabRect(to).center());
        QCoreApplication::processEvents();
        EXPECT_EQ(tabs.GetCurSel(), to);
        EXPECT_EQ(main_->ActiveDocument(), doc) << "after the tab click";
        EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget())) << "the focus stays in the column";
        EXPECT_EQ(main_->windowTitle(), "Ostrel - " + QString::fromStdString(doc->Title()));
        EXPECT_EQ(ShownDialogs(main_), std::vector<CModuleDialog*>{dialog}) << "the dialog in use stays in the column";
    }
    EXPECT_GE(checked, 12);
}

TEST_F(DocumentColumn, TheColumnShowsTheActiveDocumentsLastUsedDialog) {
    CDibDoc* rose = OpenStill("rose", 7);
    CDibDoc* plasma = OpenStill("plasma", 11);
    ASSERT_TRUE(rose && plasma);
    Activate(rose);
    rose->LaunchModule(ModuleSlot::Pcm);
    rose->LaunchModule(ModuleSlot::Dpcm);
    Activate(plasma);
    EXPECT_TRUE(ShownDialogs(main_).empty()) << "plasma has no dialog";
    plasma->LaunchModule(ModuleSlot::Jpeg);
    CModuleDialog* roseDpcm = rose->ModuleDialog(ModuleSlot::Dpcm);
    CModuleDialog* rosePcm = rose->ModuleDialog(ModuleSlot::Pcm);
    CModuleDialog* plasmaJpeg = plasma->ModuleDialog(ModuleSlot::Jpeg);
    EXPECT_EQ(ShownDialogs(main_), std::vector<CModuleDialog*>{plasmaJpeg});

    // Switching documents: each brings back the dialog it used last.
    struct Step {
        CDibDoc* activate;
        std::optional<ModuleSlot> launch;
        CModuleDialog* shown;
    };
    for (const Step& step : {Step{rose, std::nullopt, roseDpcm}, Step{plasma, std::nullopt, plasmaJpeg},
                             Step{rose, ModuleSlot::Pcm, rosePcm}, Step{plasma, std::nullopt, plasmaJpeg},
                             Step{rose, std::nullopt, rosePcm}}) {
        Activate(step.activate);
        if (step.launch) step.activate->LaunchModule(*step.launch);
        QCoreApplication::processEvents();
        EXPECT_EQ(main_->ActiveDocument(), step.activate);
        EXPECT_EQ(ShownDialogs(main_), std::vector<CModuleDialog*>{step.shown});
    }
    // A result window of a document counts as the document.
    rose->ResultImage(1).Copy(*rose->StartImage());
    rose->DisplayResults(true, false, false, "", "", "");
    Activate(plasma);
    main_->MdiArea()->setActiveSubWindow(rose->ResultFrame(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(ShownDialogs(main_), std::vector<CModuleDialog*>{rosePcm});

    // Cancel gives the column to the document's dialog used before; the
    // focus the button had does not wander off to another document.
    Activate(rose);
    QPushButton* cancel = nullptr;
    for (QPushButton* b : rosePcm->findChildren<QPushButton*>())
        if (b->text() == "Cancel") cancel = b;
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(ShownDialogs(main_), std::vector<CModuleDialog*>{roseDpcm});
    EXPECT_EQ(main_->ActiveDocument(), rose);
    EXPECT_EQ(FocusedDocument(), rose) << "the focus went to the active document's window";

    // A newly opened document has no dialog; closing it returns to one that has.
    CDibDoc* third = OpenStill("third", 13);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(main_->ActiveDocument(), third);
    EXPECT_TRUE(ShownDialogs(main_).empty());
    third->OnCloseDocument();
    QCoreApplication::processEvents();
    ASSERT_NE(main_->ActiveDocument(), nullptr);
    EXPECT_EQ(ShownDialogs(main_),
              std::vector<CModuleDialog*>{main_->ActiveDocument() == rose ? roseDpcm : plasmaJpeg});
    // Closing a document takes its dialogs along.
    rose->OnCloseDocument();
    QCoreApplication::processEvents();
    EXPECT_EQ(main_->ActiveDocument(), plasma);
    EXPECT_EQ(ShownDialogs(main_), std::vector<CModuleDialog*>{plasmaJpeg});
}

TEST_F(DocumentColumn, NewDocumentsOpenCascadedAndKeepTheirPlace) {
    std::vector<CDibDoc*> docs;
    for (const char* name : {"a", "b", "c"}) docs.push_back(OpenStill(name, 3));
    ASSERT_EQ(docs.size(), 3u);
    const int step = docs[0]->StartFrame()->style()->pixelMetric(QStyle::PM_TitleBarHeight) +
                     docs[0]->StartFrame()->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(docs[i]->StartFrame()->pos(), QPoint(i * step, i * step)) << "one caption further down and right";
    }
    // A result display leaves the start window where it opened, results beside it.
    CDibDoc* doc = docs[2];
    doc->ResultImage(1).Copy(*doc->StartImage());
    doc->ResultImage(2).Copy(*doc->StartImage());
    doc->DisplayResults(true, true, false, "", "", "");
    QCoreApplication::processEvents();
    const QRect start = doc->StartFrame()->geometry();
    EXPECT_EQ(start.topLeft(), QPoint(2 * step, 2 * step));
    EXPECT_EQ(doc->ResultFrame(2)->pos(), QPoint(start.right() + 2, start.top()));
    EXPECT_EQ(doc->ResultFrame(1)->pos(), QPoint(start.left(), start.bottom() + 1));

    // A start window sized to half the free workspace leaves its results room
    // only from the corner: cascaded, it goes back there.
    WriteBytes(dir_.File("large.bmp"), StillPicture(1024, 1024, 5));
    CDibDoc* large = Open("large.bmp");
    ASSERT_NE(large, nullptr);
    ASSERT_NE(large->StartFrame()->pos(), QPoint(0, 0));
    large->ResultImage(1).Copy(*large->StartImage());
    large->ResultImage(2).Copy(*large->StartImage());
    large->DisplayResults(true, true, false, "", "", "");
    QCoreApplication::processEvents();
    EXPECT_EQ(large->StartFrame()->pos(), QPoint(0, 0));
    const QRect free = FreeWorkspace(*main_->MdiArea());
    EXPECT_LE(large->ResultFrame(2)->geometry().right(), free.right() + 1);
}

TEST_F(DocumentColumn, WindowsFollowTheWorkspaceWhenItChangesSize) {
    // The main window has its final size as it is shown, so windows opened
    // at once are sized for the workspace they stay in: the layouts pending
    // then resize nothing, and the fit repeated once a window manager has
    // framed the window finds it covering the work area already.
    QMdiArea* area = main_->MdiArea();
    const QSize shown = area->viewport()->size();
    EventCounter resizes(area->viewport(), QEvent::Resize);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    EXPECT_EQ(resizes.count, 0) << "the workspace changed after the main window was shown";
    EXPECT_EQ(area->viewport()->size(), shown);
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    EXPECT_EQ(main_->frameGeometry(), QGuiApplication::primaryScreen()->availableGeometry());

    // A still picture with its three results, and a 1920 x 1080 sequence.
    WriteBytes(dir_.File("large.bmp"), StillPicture(1024, 1024, 5));
    CDibDoc* still = Open("large.bmp");
    ASSERT_NE(still, nullptr);
    for (int k = 1; k <= 3; ++k) still->ResultImage(k).Copy(*still->StartImage());
    still->DisplayResults(true, true, true, "", "", "");
    WriteText(dir_.File("hd.hdr"), "/* hd\n1080\n1920\n1\n2\n1\n");
    WriteBytes(dir_.File("hd.yuv"), std::vector<uint8_t>(1920 * 1080 * 3 / 2, 90));
    CDibDoc* video = Open("hd.yuv");
    ASSERT_NE(video, nullptr);

    // A smaller workspace, as a window manager's frame or another screen
    // makes it: here a tool bar and a higher status bar take 60 x 40 pixels,
    // which the main window's own fit to the work area leaves as they are.
    const QSize before = area->viewport()->size();
    auto* bar = new QToolBar(main_);
    bar->setFixedWidth(60);
    main_->addToolBar(Qt::LeftToolBarArea, bar);
    main_->statusBar()->setFixedHeight(main_->statusBar()->height() + 40);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    EXPECT_GT(resizes.count, 0);
    ASSERT_EQ(area->viewport()->size(), before - QSize(60, 40));
    const QRect free = FreeWorkspace(*area);
    for (CDibDoc* doc : {still, video}) {
        SCOPED_TRACE(doc->Title());
        for (CDibFrame* f : doc->Frames())
            EXPECT_TRUE(free.contains(f->geometry())) << f->windowTitle().toStdString() << " passes the free workspace";
    }
    // Sized and placed by the rules they opened with, for the workspace as it is now.
    CDibFrame* start = still->StartFrame();
    const QSize extra = start->size() - start->View()->size();
    int maxW = 0, maxH = 0;
    const ViewSize expected = InitialStillDisplay(1024, 1024, area->viewport()->width(), area->viewport()->height(),
                                                  kModuleColumnWidth, {extra.width(), extra.height()}, maxW, maxH);
    EXPECT_EQ(start->View()->size(), QSize(expected.width, expected.height));
    EXPECT_EQ(still->ResultFrame(2)->pos(), QPoint(start->geometry().right() + 2, start->geometry().top()));
    EXPECT_EQ(still->ResultFrame(3)->pos(), QPoint(start->geometry().right() + 2, start->geometry().bottom() + 1));
    EXPECT_EQ(still->ResultFrame(1)->pos(), QPoint(start->geometry().left(), start->geometry().bottom() + 1));
    const QRect hd = video->StartFrame()->geometry();
    EXPECT_TRUE(hd.width() >= free.width() - 1 || hd.height() >= free.height() - 1)
        << "the sequence still takes the workspace";
}

namespace {
// The menu that is open now, if any.
QMenu* OpenMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
std::string OpenMenuTitle() { return OpenMenu() ? OpenMenu()->title().toStdString() : "(none)"; }
}  // namespace

TEST_F(DocumentColumn, MenusSharingAMnemonicAreReachedByPressingItAgain) {
    ASSERT_NE(OpenStill("rose", 7), nullptr);
    QMenuBar* bar = main_->menuBar();
    struct Case {
        Qt::Key key;
        std::vector<std::string> titles;  // after Alt+key, then after each further key
    };
    const Case cases[] = {
        {Qt::Key_S, {"&Segmentation", "&Sequences", "&Segmentation"}},
        {Qt::Key_H, {"&H.264", "&Help", "&H.264"}},
        {Qt::Key_M, {"&Mpeg", "&Mpeg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.titles.front());
        QTest::keyClick(bar, c.key, Qt::AltModifier);
        EXPECT_EQ(OpenMenuTitle(), c.titles[0]);
        for (size_t i = 1; i < c.titles.size(); ++i) {
            ASSERT_NE(OpenMenu(), nullptr);
            QTest::keyClick(OpenMenu(), c.key);
            EXPECT_EQ(OpenMenuTitle(), c.titles[i]) << "press " << i;
        }
        // Left and Right walk the bar too.
        ASSERT_NE(OpenMenu(), nullptr);
        QTest::keyClick(OpenMenu(), Qt::Key_Right);
        EXPECT_NE(OpenMenuTitle(), c.titles.back());
        QTest::keyClick(OpenMenu(), Qt::Key_Left);
        EXPECT_EQ(OpenMenuTitle(), c.titles.back());
        QTest::keyClick(OpenMenu(), Qt::Key_Escape);
        if (OpenMenu()) QTest::keyClick(OpenMenu(), Qt::Key_Escape);
        QTest::keyClick(bar, Qt::Key_Escape);
        EXPECT_EQ(OpenMenu(), nullptr);
    }
}

TEST_F(DocumentColumn, FileMenuItemsSharingAMnemonicAreReachedByPressingItAgain) {
    ASSERT_NE(OpenStill("rose", 7), nullptr);
    QStringList asked;  // the file dialogs the items open
    ostrel::ui::SetFileHandlerForTesting([&](const ostrel::ui::FileRequest& request) {
        asked << request.title;
        return QString();
    });
    QTest::keyClick(main_->menuBar(), Qt::Key_F, Qt::AltModifier);
    ASSERT_EQ(OpenMenuTitle(), "&File");
    QMenu* file = OpenMenu();
    QTest::keyClick(file, Qt::Key_S);
    ASSERT_EQ(OpenMenu(), file) << "the letter highlights, it does not run";
    ASSERT_NE(file->activeAction(), nullptr);
    EXPECT_EQ(file->activeAction()->text().toStdString(), "Open &Sequence");
    QTest::keyClick(file, Qt::Key_S);
    ASSERT_EQ(OpenMenu(), file);
    ASSERT_NE(file->activeAction(), nullptr);
    EXPECT_EQ(file->activeAction()->text().toStdString(), "&Save image As...");
    QAction* saveAs = file->activeAction();
    bool saved = false;
    QObject::connect(saveAs, &QAction::triggered, [&] { saved = true; });
    QTest::keyClick(file, Qt::Key_Return);
    EXPECT_TRUE(saved) << "Enter opens the highlighted item";
    EXPECT_EQ(asked, QStringList{"Save the Current Image As..."});
    EXPECT_EQ(OpenMenu(), nullptr);
    ostrel::ui::SetFileHandlerForTesting(nullptr);
}

TEST_F(DocumentColumn, TheWindowMenuNumbersNineWindowsAndOffersTheRest) {
    std::vector<CDibDoc*> docs;
    for (int i = 0; i < 11; ++i) docs.push_back(OpenStill(QString("w%1").arg(i).toStdString(), i + 1));
    QMenu* menu = nullptr;
    for (QAction* title : main_->menuBar()->actions())
        if (title->text() == "&Window") menu = title->menu();
    ASSERT_NE(menu, nullptr);
    const QList<QMdiSubWindow*> windows = main_->MdiArea()->subWindowList();
    ASSERT_EQ(windows.size(), 11);
    Activate(docs[10]);
    emit menu->aboutToShow();
    QStringList numbered;
    QAction* more = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->text().size() > 1 && a->text()[0] == '&' && a->text()[1].isDigit()) numbered << a->text();
        if (a->text() == "&More Windows...") more = a;
    }
    QStringList expected;
    for (int i = 1; i <= 8; ++i) expected << QString("&%1 w%2").arg(i).arg(i - 1);
    expected << "&9 w10";  // the active window is always listed
    EXPECT_EQ(numbered, expected);
    ASSERT_NE(more, nullptr);
    // More Windows lists them all, the active one selected; OK picks one.
    ostrel::ui::SetModalHandlerForTesting([](QDialog& dialog) {
        auto* select = qobject_cast<CSelectWindowDlg*>(&dialog);
        if (!select || select->List()->count() != 11 || select->List()->currentRow() != 10) return int(QDialog::Rejected);
        select->List()->setCurrentRow(9);
        return int(QDialog::Accepted);
    });
    more->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(main_->ActiveDocument(), docs[9]);
    ostrel::ui::SetModalHandlerForTesting([](QDialog&) { return int(QDialog::Rejected); });
}

TEST_F(DocumentColumn, TabWalksTheColumnAndAClickSwitchesDocuments) {
    CDibDoc* rose = OpenStill("rose", 7);
    CDibDoc* plasma = OpenStill("plasma", 11);
    ASSERT_TRUE(rose && plasma);
    Activate(plasma);
    plasma->LaunchModule(ModuleSlot::Pcm);
    QCoreApplication::processEvents();
    CModuleDialog* dialog = plasma->ModuleDialog(ModuleSlot::Pcm);
    dialog->ApplyButton()->setFocus();
    // Round the dialog twice: Tab never leaves it for a picture window.
    for (int i = 0; i < 16; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCoreApplication::processEvents();
        ASSERT_TRUE(dialog->isAncestorOf(QApplication::focusWidget())) << "Tab " << i;
        ASSERT_EQ(main_->ActiveDocument(), plasma) << "Tab " << i;
    }
    // A click into another document's window makes it the active one.
    QTest::mouseClick(rose->StartFrame()->View(), Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_EQ(main_->ActiveDocument(), rose);
    EXPECT_TRUE(ShownDialogs(main_).empty());
}
