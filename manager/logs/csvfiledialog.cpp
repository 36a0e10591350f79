/*
 * Picks CSV file paths and builds the file row that the CSV screens share. A request goes from
 * BrowseCsvFileInto to ChooseCsvFile, which hands it to the installed chooser or, when none is
 * set, to a real QFileDialog. The path comes back as text, and empty text means that nothing was
 * chosen. The installed chooser is the one state kept here, and it holds for the whole process.
 * AddCsvFileFrame only creates and places widgets; connecting their signals is left to the caller.
 */
#include "manager/logs/csvfiledialog.h"
#include "platform/ui/modalwait.h"

#include <QBoxLayout>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zq::logs {

namespace {

// Returned by reference, so that SetCsvFileChooser replaces the very object ChooseCsvFile calls.
CsvFileChooser &chooser()
{
    static CsvFileChooser c;
    return c;
}

QString realChooser(QWidget *parent, const CsvFileRequest &request)
{
    QFileDialog dlg(parent);
    dlg.setObjectName(request.dialogName);
    const bool save = request.form == CsvFileRequest::Form::Save;
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // The exports' open form also takes a new file's name; the imports' only
    // a file that exists.
    const bool existing = request.form == CsvFileRequest::Form::OpenExisting;
    dlg.setFileMode(existing ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::ReadOnly, false);
    // Added only to a typed name that has no suffix: "list" comes back as "list.csv".
    dlg.setDefaultSuffix(QStringLiteral("csv"));
    if (!request.filters.isEmpty())
        dlg.setNameFilters(request.filters);
    if (!request.proposed.isEmpty())
        dlg.selectFile(request.proposed);
    if (zq::ui::execDialog(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().first();
}

} // namespace

QString ChooseCsvFile(QWidget *parent, const CsvFileRequest &request)
{
    // An empty std::function tests false; calling it would throw std::bad_function_call.
    return chooser() ? chooser()(parent, request) : realChooser(parent, request);
}

bool BrowseCsvFileInto(QLineEdit *fileBox, QWidget *parent, CsvFileRequest::Form form)
{
    CsvFileRequest request;
    request.form = form;
    request.proposed = fileBox->text();
    request.filters = {QStringLiteral("*.csv"), QStringLiteral("*.*")};
    const QString path = ChooseCsvFile(parent, request);
    if (path.isEmpty())
        return false;
    fileBox->setText(path);
    return true;
}

CsvFileFrame AddCsvFileFrame(QWidget *parent, QBoxLayout *layout, const QString &frameTitle, const QString &label,
                             const char *nameBox, const char *closeName)
{
    CsvFileFrame f;
    auto *frame = new QGroupBox(frameTitle, parent);
    auto *fileRow = new QHBoxLayout(frame);
    auto *caption = new QLabel(label, frame);
    f.name = new QLineEdit(frame);
    f.name->setObjectName(QLatin1String(nameBox));
    f.name->setMinimumWidth(300);
    caption->setBuddy(f.name);
    f.name->setAccessibleName(label);
    f.browse = new QPushButton(QStringLiteral("参照..."), frame);
    f.browse->setObjectName(QStringLiteral("cmdFileSearch"));
    fileRow->addWidget(caption);
    fileRow->addWidget(f.name, 1);
    fileRow->addWidget(f.browse);
    layout->addWidget(frame);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    f.start = new QPushButton(QStringLiteral("開始"), parent);
    f.start->setObjectName(QStringLiteral("cmdStart"));
    f.close = new QPushButton(QStringLiteral("閉じる"), parent);
    f.close->setObjectName(QLatin1String(closeName));
    for (QPushButton *b : {f.start, f.close}) {
        // Inside a QDialog a push button is auto-default, so Enter could otherwise start the run
        // or close the screen.
        b->setAutoDefault(false);
        b->setMinimumWidth(90);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    return f;
}

void SetCsvFileChooser(CsvFileChooser c)
{
    chooser() = std::move(c);
}

} // namespace zq::logs
