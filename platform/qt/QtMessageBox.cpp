/*
 * Shows the program's message requests as Qt message boxes. InstallQtMessageBoxes registers Show
 * as the message handler, so it has to run before requests can arrive here. Show translates the
 * icon and the buttons with the two ToQt overloads, waits in exec until the user answers, and
 * turns the button pressed back into an Answer.
 */
#include "platform/qt/QtMessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "platform/MessageBox.h"

namespace ostrel::platform {
namespace {
QMessageBox::Icon ToQt(Icon icon) {
    switch (icon) {
        case Icon::Information: return QMessageBox::Information;
        case Icon::Warning: return QMessageBox::Warning;
        case Icon::Error: return QMessageBox::Critical;
        case Icon::Question: return QMessageBox::Question;
        case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ToQt(Buttons buttons) {
    switch (buttons) {
        case Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
        case Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
        case Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case Buttons::Ok: break;
    }
    return QMessageBox::Ok;
}

Answer Show(const MessageRequest& request) {
    QString text = QString::fromStdString(request.text);
    // Texts such as kNoUserFolderMessage break their lines with "\r\n", while Qt needs only "\n".
    text.replace("\r\n", "\n");
    QString caption = request.caption.empty() ? QStringLiteral("Ostrel") : QString::fromStdString(request.caption);
    QMessageBox box(ToQt(request.icon), caption, text, ToQt(request.buttons), QApplication::activeWindow());
    switch (box.exec()) {
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        case QMessageBox::Cancel: return Answer::Cancel;
        // Ok has no case of its own and lands here.
        default: return Answer::Ok;
    }
}
}  // namespace

void InstallQtMessageBoxes() { SetMessageHandler(Show); }

}  // namespace ostrel::platform
