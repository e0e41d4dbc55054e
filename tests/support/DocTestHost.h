#pragma once
// What widget tests of documents and module dialogs stand in: a main
// window with its MDI area, put into the document's host as the
// application does at start-up, and removed again afterwards.
#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMdiArea>

#include "doc/DibDoc.h"
#include "doc/DocRegistry.h"
#include "tests/support/QtTestApp.h"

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

}  // namespace ostrel::test
