/*
 * An event filter on the bar's menus sees a key press before the menu does. It returns true only
 * when a title of the bar answers the letter; everything else goes on to the menu. Install covers
 * the menus present at that moment, so it has to follow the filling of the bar.
 */
#include "app/MenuBarMnemonics.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

CMenuBarMnemonics::CMenuBarMnemonics(QMenuBar* bar) : QObject(bar), bar_(bar) {}

void CMenuBarMnemonics::Install(QMenuBar* bar) {
    auto* watcher = new CMenuBarMnemonics(bar);
    for (QAction* action : bar->actions())
        if (QMenu* menu = action->menu()) menu->installEventFilter(watcher);
}

QChar CMenuBarMnemonics::Mnemonic(const QString& text) {
    // "Save && E&xit" gives X. An ampersand at the very end marks nothing.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] != '&') return text[i + 1].toUpper();
        ++i;  // "&&" is a plain ampersand
    }
    return QChar();
}

bool CMenuBarMnemonics::eventFilter(QObject* watched, QEvent* event) {
    auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu || event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & ~Qt::AltModifier) != Qt::NoModifier || key->text().size() != 1)
        return QObject::eventFilter(watched, event);
    const QChar letter = key->text()[0].toUpper();
    // An item of the open menu with the letter takes it, as usual.
    for (QAction* item : menu->actions())
        if (item->isVisible() && Mnemonic(item->text()) == letter) return QObject::eventFilter(watched, event);
    // Otherwise the next menu of the bar with that letter, after the open one.
    const QList<QAction*> titles = bar_->actions();
    const qsizetype open = titles.indexOf(menu->menuAction());
    // With five titles and index 2 open, the steps visit 3, 4, 0, 1 and 2. The open title comes
    // last; if it alone matches, the key is consumed without a change.
    for (qsizetype step = 1; step <= titles.size(); ++step) {
        QAction* title = titles[(open + step) % titles.size()];
        if (title->isVisible() && title->isEnabled() && title->menu() && Mnemonic(title->text()) == letter) {
            if (title != menu->menuAction()) bar_->setActiveAction(title);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
