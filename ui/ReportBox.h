#pragma once
// The read-only report box of the module dialogs: its lines never wrap (a
// wider line scrolls sideways, as far as the widest line's end) and the
// columns of a report line up (CReportLineUp).
#include <QString>
#include <QTextEdit>
#include <memory>

class CReportLineUp;

class CReportBox : public QTextEdit {
    Q_OBJECT
public:
    explicit CReportBox(QWidget* parent = nullptr);
    ~CReportBox() override;

    // Shows `text` with its columns lined up, scrolled to its last line. A
    // text that goes on from the one shown (a sequence run's report after
    // another frame) costs only its new lines, however long the report.
    void ShowText(const QString& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<CReportLineUp> lineUp_;
    QString shown_;      // the text ShowText was given last
    int revision_ = -1;  // the document's revision after it; another means the document was changed elsewhere
};
