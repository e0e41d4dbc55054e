/*
 * Keeps the command actions in one map under their command numbers and builds the menus, the tool
 * bar and the pop-up menu from it. A triggered action goes to the application, to the active view
 * or to a module of the active document. UpdateCommandStates works out anew what is visible,
 * enabled and shown as caption; window activation, view commands, opening menus and a timer call
 * it. The active document and view are looked up at each use rather than stored.
 */
#include "app/MainFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "app/Commands.h"
#include "app/MenuBarMnemonics.h"
#include "app/OstrelApp.h"
#include "app/SelectWindowDlg.h"
#include "doc/DibDoc.h"
#include "doc/DibFrame.h"
#include "doc/DibView.h"
#include "doc/ModuleSlots.h"
#include "doc/WindowArrangement.h"
#include "ui/Dialogs.h"

namespace {
// Tool-bar buttons in order (0: a separator), with the short label drawn on each.
struct ToolButton {
    int command;
    const char* label;
};
// The bare numbers are module commands, which BuildActions enters in the map from ModuleTable().
// BuildToolBar uses the looked-up action without a null test, so a number added here needs an
// action first; 0 is kept for the separator and cannot be a command.
constexpr ToolButton kToolBar[] = {
    {cmd::OpenImage, "Img"}, {cmd::OpenSequence, "Seq"}, {cmd::OpenMpeg, "MPG"}, {cmd::OpenH264, "264"}, {0, ""},
    {cmd::SaveImageAs, "Save"}, {32775, "SS"}, {32771, "PCM"}, {32772, "DPCM"}, {32784, "VQ"}, {32786, "FIC"},
    {32778, "DCT"}, {32789, "JPG"}, {32777, "SBC"}, {32816, "EZW"}, {32815, "SPIH"}, {32817, "J2K"},
    {32803, "Play"}, {32793, "ME"}, {32805, "MEnc"}, {32797, "MDec"}, {32825, "HEnc"}, {32827, "HDec"},
    {300, "Seg"}, {32836, "WM"}, {cmd::About, "?"},
};

// Draws the label into a 32 by 16 pixmap, the same size as the icon size BuildToolBar sets. Labels
// have to stay short, since the bold nine-pixel type has only 32 pixels of width.
QIcon LabelIcon(const char* label) {
    QPixmap pixmap(32, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(30, 60, 120));
    QFont font = painter.font();
    font.setPixelSize(9);
    font.setBold(true);
    painter.setFont(font);
    // The half-pixel offset puts the one-pixel outline on pixel centres: it runs from 0.5 to 31.5
    // across and from 0.5 to 15.5 down, just inside the pixmap.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 31, 15), 3, 3);
    painter.drawText(QRect(0, 0, 32, 16), Qt::AlignCenter, label);
    return QIcon(pixmap);
}

constexpr int kNumberedWindows = 9;  // the Window menu's list: digits 1 to 9

// Menus of a document, each with its module commands (0: a separator).
struct DocumentMenu {
    const char* title;
    std::vector<int> commands;
};
}  // namespace

CMainFrame::CMainFrame(COstrelApp* app) : app_(app), mdi_(new QMdiArea) {
    setWindowTitle("Ostrel");
    setCentralWidget(mdi_);
    mdi_->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    // The order matters: menus and buttons take their actions from the map that BuildActions
    // fills, and the mnemonic watcher is put on the menus that BuildMenus has added by then.
    BuildActions();
    BuildMenus();
    CMenuBarMnemonics::Install(menuBar());
    BuildToolBar();
    // The status bar: the prompt pane and a blank pane. The prompt pane
    // shows the active picture window's full title between prompts (its
    // caption may be cut); the window cannot be resized, so no grip.
    statusBar()->setSizeGripEnabled(false);
    // UpdateCaption writes to this label without a test, so it has to exist before
    // UpdateCommandStates can first be called.
    activeTitle_ = new QLabel;
    activeTitle_->setObjectName("activeTitle");
    statusBar()->addWidget(activeTitle_, 1);
    auto* blank = new QLabel(QString(48, QChar(' ')));
    statusBar()->addPermanentWidget(blank);

    // The whole work area, not resizable, no maximize box.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    FitToWorkArea();

    // The signal also comes with a null window when none is active; the cast then gives null and
    // only the command states are refreshed.
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
        // The module column follows the active document.
        if (auto* frame = qobject_cast<CDibFrame*>(window); frame && frame->Document()) {
            // Only the start frame brings the document's windows up; activating another of its
            // frames just shows the module column.
            if (frame == frame->Document()->StartFrame()) frame->Document()->RaiseDocumentWindows();
            frame->Document()->ShowModuleColumn();
        }
        UpdateCommandStates();
    });
    // Commands are enabled as the state changes; a slow timer catches the rest.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &CMainFrame::UpdateCommandStates);
    timer->start(300);
    UpdateRecentFiles();
}

// A prompt can hold two texts, split at the first line break: for Open Image the status tip is
// "Open an existing Image" and the tool tip "Open Image". Without a break the whole prompt is the
// status tip, and Qt falls back on the action's text for the tool tip. A second call with the same
// number replaces the map entry.
QAction* CMainFrame::AddCommand(int id, const QString& text, const QString& prompt) {
    auto* action = new QAction(text, this);
    const int split = prompt.indexOf('\n');
    action->setStatusTip(split < 0 ? prompt : prompt.left(split));
    if (split >= 0) action->setToolTip(prompt.mid(split + 1));
    action->setData(id);
    actions_[id] = action;
    return action;
}

// Fills the map in three groups: commands of the application, commands of the active view, and one
// command for each row of ModuleTable(). The handlers are connected here, and the other menus
// reach them through these actions.
void CMainFrame::BuildActions() {
    auto bind = [this](int id, const QString& text, const QString& prompt, auto handler) {
        connect(AddCommand(id, text, prompt), &QAction::triggered, this, handler);
    };
    bind(cmd::OpenImage, "Open &Image", "Open an existing Image\nOpen Image", [this] { app_->OnFileOpenImage(); });
    actions_[cmd::OpenImage]->setShortcut(QKeySequence("Ctrl+O"));
    bind(cmd::OpenSequence, "Open &Sequence", "Open an existing Image Sequence\nOpen Image Sequence",
         [this] { app_->OnFileOpenSequence(); });
    bind(cmd::OpenMpeg, "Open &Mpeg Stream",
         "Open an existing MPEG-1 or Mpeg-2 compressed video stream\nOpen Mpeg Stream",
         [this] { app_->OnFileOpenMpeg(); });
    bind(cmd::OpenH264, "Open &H.264 Stream", "Open an existing H.264 compressed video stream\nOpen H.264 Stream",
         [this] { app_->OnFileOpenH264(); });
    bind(cmd::Settings, "&Settings", "Set the Ostrel Settings\n Set Settings", [this] { app_->OnSettings(); });
    bind(cmd::About, "&About Ostrel ...", "Display the Ostrel Credits\nDisplay the Credits",
         [this] { app_->OnAppAbout(); });

    for (int id : {cmd::ImageInformation, cmd::SetAsStartImage, cmd::SaveImageAs, cmd::PutOnStack,
                   cmd::SubtractFromStack, cmd::Print}) {
        static const QMap<int, QPair<QString, QString>> texts = {
            {cmd::ImageInformation, {"Display Image Information", "Display Information for the Selected Image"}},
            {cmd::SetAsStartImage, {"Set as Start Image", "Set the Current Processed Image as the one to be Processed"}},
            {cmd::SaveImageAs, {"&Save image As...", "Save the current image as...\nSave as..."}},
            {cmd::PutOnStack, {"Put Selected Image on Stack",
                               "Put the selected image on stack such that another image can be subtracted from it"}},
            {cmd::SubtractFromStack, {"Subtract from Image on Stack", "Subtract selected image from image on stack"}},
            {cmd::Print, {"&Print...", "Print the active document\nPrint"}},
        };
        bind(id, texts[id].first, texts[id].second, [this, id] { RunViewCommand(id); });
    }
    actions_[cmd::Print]->setShortcut(QKeySequence("Ctrl+P"));
    addAction(actions_[cmd::Print]);  // the accelerator works without a menu item

    for (const ModuleInfo& module : ModuleTable()) {
        const ModuleSlot slot = module.slot;
        QAction* action = AddCommand(module.commandId, module.menuText ? module.menuText : "",
                                     module.prompt ? module.prompt : "");
        // The greying can lag behind the document until the next refresh, so the handler asks
        // again before launching; without an active document nothing happens.
        connect(action, &QAction::triggered, this, [this, slot] {
            if (CDibDoc* doc = ActiveDocument(); doc && doc->IsModuleEnabled(slot)) doc->LaunchModule(slot);
        });
    }
}

void CMainFrame::BuildMenus() {
    QMenuBar* bar = menuBar();
    fileMenu_ = bar->addMenu("&File");
    for (int id : {cmd::OpenImage, cmd::OpenSequence, cmd::OpenMpeg, cmd::OpenH264}) fileMenu_->addAction(actions_[id]);
    auto* close = new QAction("&Close", this);
    connect(close, &QAction::triggered, this, [this] {
        if (CDibDoc* doc = ActiveDocument()) doc->OnCloseDocument();
    });
    documentOnly_ = {close, actions_[cmd::SaveImageAs]};
    fileMenu_->addActions(documentOnly_);
    fileMenu_->addSeparator();
    recentMenu_ = fileMenu_->addMenu("Recent &Files");
    fileMenu_->addSeparator();
    fileMenu_->addAction("E&xit", this, &QWidget::close);

    const std::vector<DocumentMenu> menus = {
        {"&Basic Compression", {32771, 32772, 32775}},
        {"&Vector Quantization", {32784, 32786}},
        {"Linear &Transforms", {32778, 32789, 0, 32777, 32815, 32816, 32817}},
        {"&Segmentation", {300}},
        {"W&atermarking", {32836}},
        {"Utilities", {cmd::ImageInformation, 0, cmd::PutOnStack, cmd::SubtractFromStack, 0, 32842, 32823}},
        {"&Sequences", {32803, 32793}},
        {"&Mpeg", {32805, 32797}},
        {"&H.264", {32825, 32827}},
    };
    for (const DocumentMenu& m : menus) {
        QMenu* menu = bar->addMenu(m.title);
        for (int id : m.commands) {
            if (id == 0) menu->addSeparator();
            else menu->addAction(actions_[id]);
        }
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
        documentMenus_ << menu;
    }
    windowMenu_ = bar->addMenu("&Window");
    documentMenus_ << windowMenu_;
    // The list is rebuilt each time the menu opens, so titles are current and the captured window
    // pointers come from the workspace as it is then. clear() also deletes the old actions that
    // the menu owns.
    connect(windowMenu_, &QMenu::aboutToShow, this, [this] {
        windowMenu_->clear();
        // Both keep the picture windows out of the module column.
        windowMenu_->addAction("&Cascade", mdi_, [this] { CascadeWindows(*mdi_); });
        windowMenu_->addAction("&Tile", mdi_, [this] { TileWindows(*mdi_); });
        windowMenu_->addAction("&Arrange Icons", mdi_, [] {});  // picture windows cannot be minimized
        windowMenu_->addSeparator();
        // Nine numbered windows keep the digits unique; the active one is
        // always among them, the rest are behind "More Windows...".
        const QList<QMdiSubWindow*> all = mdi_->subWindowList();
        QMdiSubWindow* active = mdi_->currentSubWindow();
        QList<QMdiSubWindow*> listed = all.mid(0, kNumberedWindows);
        // With twelve windows and the eleventh active, the first eight keep their digits and the
        // eleventh takes the place of the ninth. With no window open, active is null, so back() is
        // not called on an empty list.
        if (active && !listed.contains(active)) listed.back() = active;
        int n = 1;
        for (QMdiSubWindow* window : listed) {
            QAction* a = windowMenu_->addAction(QString("&%1 %2").arg(n++).arg(window->windowTitle()));
            a->setCheckable(true);
            a->setChecked(window == active);
            connect(a, &QAction::triggered, this, [this, window] { mdi_->setActiveSubWindow(window); });
        }
        if (all.size() > kNumberedWindows)
            windowMenu_->addAction("&More Windows...", this, [this] {
                CSelectWindowDlg dialog(mdi_->subWindowList(), mdi_->currentSubWindow(), this);
                if (ostrel::ui::RunModal(dialog) == QDialog::Accepted)
                    if (QMdiSubWindow* chosen = dialog.Chosen()) mdi_->setActiveSubWindow(chosen);
            });
    });
    QMenu* help = bar->addMenu("&Help");
    help->addAction(actions_[cmd::Settings]);
    help->addAction(actions_[cmd::About]);
    connect(fileMenu_, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
}

void CMainFrame::BuildToolBar() {
    QToolBar* tools = addToolBar("Standard");
    tools->setObjectName("toolbar128");
    tools->setIconSize(QSize(32, 16));
    tools->setMovable(false);
    for (const ToolButton& button : kToolBar) {
        if (button.command == 0) {
            tools->addSeparator();
            continue;
        }
        QAction* action = actions_[button.command];
        action->setIcon(LabelIcon(button.label));
        if (button.command == cmd::SaveImageAs) {
            // The File menu hides its item without a document; the button
            // stays, greyed, so it has an action of its own.
            saveAsButton_ = new QAction(action->icon(), action->text(), this);
            saveAsButton_->setStatusTip(action->statusTip());
            saveAsButton_->setToolTip(action->toolTip());
            // The button only forwards to the shared action, so saving keeps a single handler; its
            // enabled state is set separately in UpdateCommandStates.
            connect(saveAsButton_, &QAction::triggered, action, &QAction::trigger);
            action = saveAsButton_;
        }
        tools->addAction(action);
    }
}

// Rebuilds the menu from the application's list, newest first as AddRecentFile keeps it. The
// number gives an entry its mnemonic, and each handler holds its own copy of the path. An empty
// list greys the submenu.
void CMainFrame::UpdateRecentFiles() {
    recentMenu_->clear();
    int n = 1;
    for (const QString& file : app_->RecentFiles()) {
        QAction* action = recentMenu_->addAction(QString("&%1 %2").arg(n++).arg(file));
        connect(action, &QAction::triggered, this, [this, file] { app_->OpenRecentFile(file); });
    }
    recentMenu_->setEnabled(!app_->RecentFiles().isEmpty());
}

// currentSubWindow() keeps its answer while another top-level window has the focus, when
// activeSubWindow() would give null; the commands therefore still find their document. A window
// that is not a CDibFrame, or no window, gives null, which callers have to test for.
CDibDoc* CMainFrame::ActiveDocument() const {
    auto* frame = qobject_cast<CDibFrame*>(mdi_->currentSubWindow());
    return frame ? frame->Document() : nullptr;
}

CDIbView* CMainFrame::ActiveView() const {
    auto* frame = qobject_cast<CDibFrame*>(mdi_->currentSubWindow());
    return frame ? frame->View() : nullptr;
}

// The common way in for view commands from the menus, the print accelerator and the pop-up menu.
// Without an active view it does nothing. The states are refreshed at the end because a command
// may change what is possible next, as putting an image on the stack can for the subtraction.
void CMainFrame::RunViewCommand(int command) {
    CDIbView* view = ActiveView();
    if (!view) return;
    switch (command) {
        case cmd::ImageInformation: view->OnDisplayImageInformation(); break;
        case cmd::SetAsStartImage: view->OnSetAsStartImage(); break;
        case cmd::SaveImageAs: view->OnSaveImageAs(); break;
        case cmd::PutOnStack: view->OnPutOnStack(); break;
        case cmd::SubtractFromStack: view->OnSubtractFromStack(); break;
        case cmd::Print: view->OnPrint(); break;
    }
    UpdateCommandStates();
}

void CMainFrame::UpdateCommandStates() {
    CDibDoc* doc = ActiveDocument();
    CDIbView* view = ActiveView();
    // The menus depend on any document being open, their module and view items on the active
    // window: with documents open but no picture window active, the menus stay and those items are
    // greyed.
    const bool anyDocument = !app_->Documents().empty();
    for (QMenu* menu : documentMenus_) menu->menuAction()->setVisible(anyDocument);
    for (QAction* action : documentOnly_) action->setVisible(anyDocument);
    for (const ModuleInfo& module : ModuleTable())
        actions_[module.commandId]->setEnabled(doc && doc->IsModuleEnabled(module.slot));
    actions_[cmd::ImageInformation]->setEnabled(view);
    actions_[cmd::SaveImageAs]->setEnabled(view);
    if (saveAsButton_) saveAsButton_->setEnabled(view);
    actions_[cmd::Print]->setEnabled(view);
    actions_[cmd::SetAsStartImage]->setEnabled(view && view->CanSetAsStartImage());
    actions_[cmd::PutOnStack]->setEnabled(view && view->CanUseStack());
    actions_[cmd::SubtractFromStack]->setEnabled(view && view->CanSubtract());
    UpdateCaption();
}

void CMainFrame::UpdateCaption() {
    CDibDoc* doc = ActiveDocument();
    const QString title = doc ? "Ostrel - " + QString::fromStdString(doc->Title()) : "Ostrel";
    // The timer brings this here several times a second, so texts are set only when they differ,
    // which spares needless repaints.
    if (windowTitle() != title) setWindowTitle(title);
    QMdiSubWindow* active = mdi_->currentSubWindow();
    const QString picture = active ? active->windowTitle() : QString();
    if (activeTitle_->text() != picture) activeTitle_->setText(picture);
}

QString CMainFrame::ActiveWindowTitle() const { return activeTitle_->text(); }

// The items act on the active window, so the view's frame is made active before the states are
// worked out; otherwise they would be greyed for, and act on, another picture. The states are
// copied once into the items, and exec() blocks until the menu closes, which lets the menu live on
// the stack.
void CMainFrame::ShowViewMenu(CDIbView* view, const QPoint& at) {
    if (!view) return;
    if (auto* frame = view->Frame()) mdi_->setActiveSubWindow(frame);
    UpdateCommandStates();
    QMenu popup;
    popup.addAction("Image Information", this, [this] { RunViewCommand(cmd::ImageInformation); })
        ->setEnabled(actions_[cmd::ImageInformation]->isEnabled());
    QMenu* subtract = popup.addMenu("Subtract Images");
    subtract->addAction("Put Image on Stack", this, [this] { RunViewCommand(cmd::PutOnStack); })
        ->setEnabled(actions_[cmd::PutOnStack]->isEnabled());
    subtract->addAction("Subtract from Image on Stack", this, [this] { RunViewCommand(cmd::SubtractFromStack); })
        ->setEnabled(actions_[cmd::SubtractFromStack]->isEnabled());
    popup.addSeparator();
    // Adds items with wording of their own that trigger the shared actions, so launching stays in
    // one handler. Each pair is a command number already in the map and a text; 0 gives a
    // separator.
    auto addModules = [this](QMenu* menu, std::initializer_list<std::pair<int, const char*>> items) {
        for (const auto& [id, text] : items) {
            if (id == 0) {
                menu->addSeparator();
                continue;
            }
            QAction* target = actions_[id];
            QAction* item = menu->addAction(text, target, &QAction::trigger);
            item->setEnabled(target->isEnabled());
        }
    };
    addModules(popup.addMenu("Basic Compression"), {{32775, "Subsampling"}, {32771, "PCM Coding"}, {32772, "DPCM Coding"}});
    addModules(popup.addMenu("Vector Quantization"), {{32784, "Vector Quantization"}, {32786, "Fractal Coding"}});
    addModules(popup.addMenu("Linear Transforms"),
               {{32778, "Discrete Cosine Transform"}, {32789, "JPEG (DCT) Compression"}, {0, ""},
                {32777, "Subband Coding"}, {32815, "Wavelet Coding: SPIHT (Disabled)"},
                {32816, "Wavelet Coding: EZW (Disabled)"}, {32817, "Wavelet Coding: JPEG2000 (Disabled)"}});
    popup.addSeparator();
    addModules(popup.addMenu("Image Sequences"),
               {{32803, "Play Image Sequence"}, {32793, "Motion Estimation"}, {32805, "Mpeg Video Encoder"},
                {32797, "Mpeg Video Decoder"}, {32825, "H.264 Video Encoder"}, {32827, "H.264 Video Decoder"}});
    popup.addSeparator();
    popup.addAction("Set as Start Image", this, [this] { RunViewCommand(cmd::SetAsStartImage); })
        ->setEnabled(actions_[cmd::SetAsStartImage]->isEnabled());
    popup.addAction("Save Image &As...", this, [this] { RunViewCommand(cmd::SaveImageAs); });
    popup.addSeparator();
    addModules(&popup, {{32823, "Template Module"}});
    popup.exec(at);
}

void CMainFrame::FitToWorkArea() {
    // The window with its frame covers the work area exactly; the frame's
    // size is known once the window manager has decorated the window.
    const QRect area = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                        : QRect(0, 0, 1280, 1024);
    // setFixedSize() counts the inside of the window, while move() places its outer frame, so the
    // frame is taken off the size only. With a work area of 1920 by 1050 and a frame adding 2 by
    // 30, the inside becomes 1918 by 1020. Before the window is visible nothing is taken off, so
    // the constructor's call gives a provisional size.
    const QSize frame = isVisible() ? frameGeometry().size() - geometry().size() : QSize(0, 0);
    setFixedSize(area.size() - frame);
    move(area.topLeft());
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // At once where the frame is known as the window is shown, and again
    // once a window manager has framed it; the documents' windows follow
    // the workspace when it changes.
    FitToWorkArea();
    QTimer::singleShot(100, this, &CMainFrame::FitToWorkArea);
}

// Closes the documents while the main window and its workspace still exist. The event is accepted
// whatever the documents do, so they cannot keep the window open.
void CMainFrame::closeEvent(QCloseEvent* event) {
    app_->CloseAllDocuments();
    event->accept();
}
