#include "manager/logs/csvfiledialog.h"

#include <QFileDialog>
#include <QLineEdit>

namespace zq::logs {

namespace {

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
    // The exports' open form also takes a new file's name.
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::ReadOnly, false);
    dlg.setDefaultSuffix(QStringLiteral("csv"));
    if (!request.filters.isEmpty())
        dlg.setNameFilters(request.filters);
    if (!request.proposed.isEmpty())
        dlg.selectFile(request.proposed);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().first();
}

} // namespace

QString ChooseCsvFile(QWidget *parent, const CsvFileRequest &request)
{
    return chooser() ? chooser()(parent, request) : realChooser(parent, request);
}

void BrowseCsvFileInto(QLineEdit *fileBox, QWidget *parent)
{
    CsvFileRequest request;
    request.form = CsvFileRequest::Form::Open;
    request.proposed = fileBox->text();
    request.filters = {QStringLiteral("*.csv"), QStringLiteral("*.*")};
    const QString path = ChooseCsvFile(parent, request);
    if (!path.isEmpty())
        fileBox->setText(path);
}

void SetCsvFileChooser(CsvFileChooser c)
{
    chooser() = std::move(c);
}

} // namespace zq::logs
