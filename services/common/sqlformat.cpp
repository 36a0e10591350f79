/*
 * Builds a statement by scanning the format once, copying its characters and inserting arguments
 * at their placeholders.
 */
#include "sqlformat.h"

namespace zq::svc {

QString sqlFormat(QStringView format, std::initializer_list<QString> args)
{
    const QString *a = args.begin();
    const qsizetype n = qsizetype(args.size());
    QString out;
    out.reserve(format.size() + 64);
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('%') && i + 1 < format.size()) {
            const int d = format[i + 1].digitValue();
            // With three arguments, %4, %0 and a % before a letter fail this test and are copied
            // unchanged.
            if (d >= 1 && d <= n) {
                out += a[d - 1];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace zq::svc
