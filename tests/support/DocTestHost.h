#pragma once
// What widget tests of documents and module dialogs stand in: a main
// window with its MDI area, put into the document's host as the
// application does at start-up, and removed again afterwards.
#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMdiArea>

#include "doc/DibDoc.h"
#include "doc/DibFrame.h"
#include "doc/DocRegistry.h"
#include "tests/support/QtTestApp.h"
#include "ui/KeyPoll.h"

namespace ostrel::test {

class DocHostWindow {
public:
    DocHostWindow() {
        main_.setCentralWidget(area_);
        main_.resize(1200, 900);
        main_.show();
        auto& host = ostrel::doc::DocumentHost();
        host.mainWindow = &main_;
        host.mdiArea = area_;
    }
    ~DocHostWindow() { ostrel::doc::DocumentHost() = {}; }
    DocHostWindow(const DocHostWindow&) = delete;
    DocHostWindow& operator=(const DocHostWindow&) = delete;

    QMainWindow& Main() { return main_; }
    QMdiArea* Area() const { return area_; }

private:
    bool qt_ = (QtApp(), true);  // before any widget
    QMainWindow main_;
    QMdiArea* area_ = new QMdiArea;
};

// Lets Qt run what is pending, deletions included.
inline void Settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Closes a document as its start window would, and lets it go.
inline void CloseDocument(CDibDoc* doc) {
    if (doc) doc->OnCloseDocument();
    Settle();
}

// Key presses for a run's key polls from a given frame on, whatever the
// timing: `keys` are injected the first time the document's start window
// shows a caption holding `text` ("Frame #1(" as a frame is shown), before
// the poll that follows that frame. Lives as long as the object.
class KeysAtCaption {
public:
    KeysAtCaption(CDibDoc* doc, const QString& text, int keys)
        : connection_(QObject::connect(doc->StartFrame(), &QWidget::windowTitleChanged,
                                       [text, keys, done = false](const QString& title) mutable {
                                           if (done || !title.contains(text)) return;
                                           done = true;
                                           ostrel::ui::InjectKeyPressForTesting(keys);
                                       })) {}
    ~KeysAtCaption() { QObject::disconnect(connection_); }
    KeysAtCaption(const KeysAtCaption&) = delete;
    KeysAtCaption& operator=(const KeysAtCaption&) = delete;

private:
    QMetaObject::Connection connection_;
};

}  // namespace ostrel::test
