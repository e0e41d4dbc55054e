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
constexpr int kDialogWidth = 257;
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
    reportBox_->setLineWrapMode(QPlainTextEdit::NoWrap);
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
        if (QWidget* page = tabs_->GetPage(i)) pages = pages.expandedTo(page->sizeHint().expandedTo(page->size()));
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
    reportBox_->setPlainText(report_);
    reportBox_->verticalScrollBar()->setValue(reportBox_->verticalScrollBar()->maximum());
}

QString CModuleDialog::ReportBoxText() const { return reportBox_->toPlainText(); }

QRect CModuleDialog::DockRect(const QRect& client, int e) {
    return QRect(client.left() + client.width() - (kDialogWidth - 1), client.top() + 3 * e, kDialogWidth,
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
    setGeometry(dock);
    // The report box reaches down to the bottom of the main window.
    raise();
}

void SendPageMessage(QWidget* page, int message) {
    for (QWidget* w = page; w; w = w->parentWidget()) {
        if (auto* dialog = qobject_cast<CModuleDialog*>(w)) {
            dialog->OnAppMessage(message);
            return;
        }
    }
}
