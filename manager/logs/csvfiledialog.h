#pragma once
// The file dialog of the CSV screens (log list output, exports, imports),
// replaceable by tests so that no dialog ever blocks a test, and the file
// frame of the export and import screens.
#include <QString>
#include <QStringList>
#include <functional>

class QBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace zq::logs {

struct CsvFileRequest
{
    // Save: the save form (the log list). Open: the open form that also takes
    // the name of a file that does not exist yet (the exports). OpenExisting:
    // the open form for a file that exists (the imports).
    enum class Form { Save, Open, OpenExisting };
    Form form = Form::Save;
    QString proposed;    // file name shown first
    QStringList filters; // name filters, the first one chosen
    QString dialogName = QStringLiteral("cdlgFileName"); // the dialog's object name
};

// The chosen path, or "" when the operator cancelled. Default extension "csv".
QString ChooseCsvFile(QWidget *parent, const CsvFileRequest &request);

// "参照..." of the exports, the imports and the automatic log settings: the
// open form `form` (Open also takes a new file's name) for "*.csv" and "*.*",
// starting from the name in `fileBox`; the chosen path replaces it and the
// answer is true, a cancel leaves it.
bool BrowseCsvFileInto(QLineEdit *fileBox, QWidget *parent,
                       CsvFileRequest::Form form = CsvFileRequest::Form::Open);

// The file frame of the export and import screens: the frame `frameTitle`
// holding the label `label`, the file name box `nameBox` (named so) and
// "参照..." (cmdFileSearch), and below it "開始" (cmdStart) and the close
// button `closeName` ("閉じる"), right-aligned. Added to `layout`.
struct CsvFileFrame
{
    QLineEdit *name = nullptr;
    QPushButton *browse = nullptr;
    QPushButton *start = nullptr;
    QPushButton *close = nullptr;
};
CsvFileFrame AddCsvFileFrame(QWidget *parent, QBoxLayout *layout, const QString &frameTitle, const QString &label,
                             const char *nameBox, const char *closeName);

using CsvFileChooser = std::function<QString(QWidget *parent, const CsvFileRequest &request)>;
// An empty chooser restores the real dialog.
void SetCsvFileChooser(CsvFileChooser chooser);

} // namespace zq::logs
