#include "ui/ModuleDialog.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
constexpr int kDialogFrame = 3;
}  // namespace

CModuleDialog::CModuleDialog(QWidget* parent, const QString& caption)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      tabs_(new CXTabCtrl),
      group_(new QGroupBox),
      apply_(new QPushButton("Apply")),
      cancel_(new QPushButton("Cancel")),
      reportBox_(new QPlainTextEdit) {
    setModal(false);
    setWindowTitle(caption);
    auto* groupLayout = new QVBoxLayout(group_);
    groupLayout->setContentsMargins(4, 4, 4, 4);
    groupLayout->addWidget(tabs_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(apply_);
    buttons->addWidget(cancel_);
    reportBox_->setReadOnly(true);
    reportBox_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    reportBox_->setTabStopDistance(4 * reportBox_->fontMetrics().horizontalAdvance(QLatin1Char('x')));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(group_);
    layout->addLayout(buttons);
    layout->addWidget(reportBox_, 1);
    apply_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    connect(apply_, &QPushButton::clicked, this, &CModuleDialog::ClickApply);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void CModuleDialog::Create() {
    OnInitDialog();
    // The tab control is as large as its largest page.
    QSize pages(0, 0);
    for (int i = 0; i < tabs_->GetItemCount(); ++i)
        if (QWidget* page = tabs_->GetPage(i)) {
            // A page never shown has Qt's default size: its hint is what counts.
            page->resize(page->sizeHint());
            pages = pages.expandedTo(page->size());
        }
    tabs_->setMinimumSize(pages + QSize(CXTabCtrl::kPageOrigin.x() * 2, CXTabCtrl::kPageOrigin.y() + 4));
    Dock();
}

void CModuleDialog::OnAppMessage(int) {}

void CModuleDialog::AddPage(QWidget* page, const QString& caption) {
    tabs_->AddTab(page, caption, tabs_->GetItemCount());
}

void CModuleDialog::EnableApply(bool enable) { apply_->setEnabled(enable); }

void CModuleDialog::ClickApply() {
    OnApply();
    ShowReport(report_);
}

void CModuleDialog::ShowReport(const QString& text) {
    report_ = text;
    reportBox_->setPlainText(text);
    reportBox_->verticalScrollBar()->setValue(reportBox_->verticalScrollBar()->maximum());
}

void CModuleDialog::SetGroupTitle(const QString& title) { group_->setTitle(title); }

QString CModuleDialog::ReportBoxText() const { return reportBox_->toPlainText(); }

QRect CModuleDialog::DockRect(const QRect& client, int e) {
    return QRect(client.left() + client.width() - (kModuleColumnWidth - 1), client.top() + 3 * e, kModuleColumnWidth,
                 client.height() - 2 * e);
}

void CModuleDialog::Dock() {
    QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
    if (!main) return;
    const QRect client(main->mapToGlobal(QPoint(0, 0)), main->size());
    int menu = 20;
    if (auto* window = qobject_cast<QMainWindow*>(main); window && window->menuBar())
        menu = window->menuBar()->sizeHint().height();
    const QRect dock = DockRect(client, menu + kDialogFrame);
    // The column is 257 pixels wide whatever the pages ask for: wide tab
    // rows scroll.
    tabs_->setMinimumWidth(0);
    tabs_->setSizePolicy(QSizePolicy::Ignored, tabs_->sizePolicy().verticalPolicy());
    setFixedWidth(dock.width());
    setGeometry(dock);
    // The report box reaches down to the bottom of the main window.
    raise();
}

QVBoxLayout* NewPageLayout(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    return layout;
}

void SendPageMessage(QWidget* page, int message) {
    for (QWidget* w = page; w; w = w->parentWidget()) {
        if (auto* dialog = qobject_cast<CModuleDialog*>(w)) {
            dialog->OnAppMessage(message);
            return;
        }
    }
}
