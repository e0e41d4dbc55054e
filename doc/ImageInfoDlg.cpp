/*
 * Builds a dialog that shows the facts about one picture as selectable text, and lets callers read
 * them back. Each value widget is given an object name when it is built, and InfoText and
 * FieldText find it again by that name, so the names must stay in step.
 */
#include "doc/ImageInfoDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/TabStops.h"

namespace {
QLabel* Value(QWidget* parent, const char* field, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(field);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}
}  // namespace

CImageInfoDlg::CImageInfoDlg(const QString& name, int height, int width, int bitCount, int displayHeight,
                             int displayWidth, const QString& info, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle("Image Information");
    // The dialog frees itself when closed, so it must be created with new and not used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    // Widgets made without a parent get one when they are added to a layout, which makes the
    // dialog their owner and lets findChild reach them.
    auto* general = new QGroupBox("General Information");
    auto* grid = new QGridLayout(general);
    grid->addWidget(new QLabel("Name              :"), 0, 0);
    grid->addWidget(Value(this, "name", name), 0, 1, 1, 3);
    grid->addWidget(new QLabel("Image Height  :"), 1, 0);
    grid->addWidget(Value(this, "height", QString::asprintf("%i", height)), 1, 1);
    grid->addWidget(new QLabel("Image Width   :"), 2, 0);
    grid->addWidget(Value(this, "width", QString::asprintf("%i", width)), 2, 1);
    // The bracket opened in this label is closed by the value beside it, as in "24 bit )".
    grid->addWidget(new QLabel("( Color Depth   :"), 2, 2);
    grid->addWidget(Value(this, "depth", QString::asprintf("%i bit )", bitCount)), 2, 3);
    grid->addWidget(new QLabel("Display Height  :"), 3, 0);
    grid->addWidget(Value(this, "dheight", QString::asprintf("%i", displayHeight)), 3, 1);
    grid->addWidget(new QLabel("Display Width   :"), 4, 0);
    grid->addWidget(Value(this, "dwidth", QString::asprintf("%i", displayWidth)), 4, 1);

    auto* encoding = new QGroupBox("Encoding Information");
    // InfoText returns this placeholder, not an empty string, when no information was given.
    auto* text = new QPlainTextEdit(info.isEmpty() ? QString("No Information Available") : info);
    text->setObjectName("info");
    text->setReadOnly(true);
    // Wrapped lines would break up the tab columns.
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    LineUpTabColumns(*text);
    (new QVBoxLayout(encoding))->addWidget(text);

    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(general);
    // The stretch of 1 gives extra height to the encoding text.
    layout->addWidget(encoding, 1);
    layout->addWidget(ok);
    resize(450, 460);
}

QString CImageInfoDlg::InfoText() const { return findChild<QPlainTextEdit*>("info")->toPlainText(); }

// Looks among labels only, so an unknown name, or "info", gives an empty string.
QString CImageInfoDlg::FieldText(const char* field) const {
    const QLabel* label = findChild<QLabel*>(field);
    return label ? label->text() : QString();
}
