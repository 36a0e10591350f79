#pragma once
// The file dialog of the CSV screens (log list output, exports), replaceable
// by tests so that no dialog ever blocks a test.
#include <QString>
#include <QStringList>
#include <functional>

class QLineEdit;
class QWidget;

namespace zq::logs {

struct CsvFileRequest
{
    // Save: the save form (the log list). Open: the open form that also takes
    // the name of a file that does not exist yet (the exports).
    enum class Form { Save, Open };
    Form form = Form::Save;
    QString proposed;    // file name shown first
    QStringList filters; // name filters, the first one chosen
    QString dialogName = QStringLiteral("cdlgFileName"); // the dialog's object name
};

// The chosen path, or "" when the operator cancelled. Default extension "csv".
QString ChooseCsvFile(QWidget *parent, const CsvFileRequest &request);

// "参照..." of the exports and the automatic log settings: the open form
// (which also takes a new file's name) for "*.csv" and "*.*", starting from the
// name in `fileBox`; the chosen path replaces it, a cancel leaves it.
void BrowseCsvFileInto(QLineEdit *fileBox, QWidget *parent);

using CsvFileChooser = std::function<QString(QWidget *parent, const CsvFileRequest &request)>;
// An empty chooser restores the real dialog.
void SetCsvFileChooser(CsvFileChooser chooser);

} // namespace zq::logs
