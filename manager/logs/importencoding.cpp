/*
 * Decides, from what a CsvLineReader has already found out about a file, whether an import may go
 * on. A fault ends it with a message, an ambiguous line leads to a question, and a file with
 * neither passes silently.
 */
#include "manager/logs/importencoding.h"

#include "platform/ui/messagebox.h"

namespace zq::logs {

namespace {
// The most characters of a line the question shows of each reading.
constexpr int kShownLineLength = 80;
}

QString CsvLineRefusalText(int line, CsvLineFault fault)
{
    return QStringLiteral("インポートファイルの ") + QString::number(line)
           + QStringLiteral("件目にエラーがありました。") + kCrLf + CsvLineFaultText(fault)
           + QStringLiteral("インポートを中止します。");
}

// Shows the deciding line in both readings, each cut to kShownLineLength, so that a very long
// record cannot swell the message box.
QString EncodingQuestionText(const CsvLineReader::Ambiguity &ambiguity)
{
    return QStringLiteral("このファイルはCP932（Shift_JIS）とUTF-8のどちらとしても読めますが、読み方によって内容が異なります。")
           + kCrLf + QStringLiteral("インポートファイルの ") + QString::number(ambiguity.line)
           + QStringLiteral("件目：") + kCrLf + QStringLiteral("  CP932として読んだ場合： ")
           + CutToLength(ambiguity.asCp932, kShownLineLength) + kCrLf + QStringLiteral("  UTF-8として読んだ場合： ")
           + CutToLength(ambiguity.asUtf8, kShownLineLength) + kCrLf + kCrLf
           + QStringLiteral("CP932（Shift_JIS）のファイルとしてインポートしますか？") + kCrLf
           + QStringLiteral("（UTF-8で保存したファイルの場合は「いいえ」を選び、Shift_JIS（CP932）で保存してからインポートしてください。）");
}

// The fault is tested first, so a refused file never leads to the question.
bool FileEncodingAccepted(const CsvLineReader &reader, QWidget *parent)
{
    if (reader.fileFault() != CsvLineFault::None) {
        zq::msgBox(CsvLineRefusalText(reader.fileFaultLine(), reader.fileFault()), zq::MsgIcon::Critical,
                   zq::MsgButtons::Ok, parent);
        return false;
    }
    if (reader.ambiguity().line == 0)
        return true;
    // Enter cancels: a guess is never stored.
    zq::MsgRequest question;
    question.text = EncodingQuestionText(reader.ambiguity());
    question.icon = zq::MsgIcon::Question;
    question.buttons = zq::MsgButtons::YesNo;
    question.defaultButton = zq::MsgResult::No;
    // Any result other than Yes stops the import.
    return zq::msgBox(question, parent) == zq::MsgResult::Yes;
}

} // namespace zq::logs
