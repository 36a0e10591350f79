#include "textfile.h"
#include "codepage.h"

#include <QFile>

namespace zq {

bool appendCp932Line(const QString &path, const QString &line)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    // One write call, so a line of another writer cannot land inside this one.
    const QByteArray bytes = toCp932(line) + "\r\n";
    const bool ok = f.write(bytes) == bytes.size();
    f.close();
    return ok && f.error() == QFileDevice::NoError;
}

} // namespace zq
