#pragma once
// Menus of a menu bar that share a mnemonic letter: while one of them is
// open, pressing the letter again (with or without Alt) opens the next menu
// with that letter, round the bar, unless the open menu has an item of its
// own with that letter. Without it the second menu (Sequences after
// Segmentation, Help after H.264) could not be reached from the keyboard.
#include <QObject>

class QMenuBar;

class CMenuBarMnemonics : public QObject {
    Q_OBJECT
public:
    // Watches the bar's menus; the watcher is a child of the bar.
    static void Install(QMenuBar* bar);

    // The letter marked with '&' in a menu text, upper case, or 0.
    static QChar Mnemonic(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CMenuBarMnemonics(QMenuBar* bar);
    QMenuBar* bar_;
};
