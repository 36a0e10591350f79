#include "japaneseui.h"

#include "personinput.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>

namespace zq::ui {

QStringList japaneseUiFontFamilies()
{
    // Proportional gothic faces first: they read best in labels and buttons.
    return {QStringLiteral("IPAPGothic"),    QStringLiteral("IPAexGothic"),  QStringLiteral("Noto Sans CJK JP"),
            QStringLiteral("VL PGothic"),    QStringLiteral("TakaoPGothic"), QStringLiteral("IPAGothic")};
}

QString japaneseUiFontFamily()
{
    for (const QString &family : japaneseUiFontFamilies()) {
        if (QFontDatabase::hasFamily(family))
            return family;
    }
    return QString();
}

bool installJapaneseUi(QApplication &app)
{
    installPersonInput(app);

    const QString family = japaneseUiFontFamily();
    if (!family.isEmpty()) {
        QFont font = QApplication::font();
        font.setFamilies({family});
        app.setFont(font);
    }

    // Owned by the application: it lives as long as the texts it translates.
    auto *qtTexts = new QTranslator(&app);
    if (!qtTexts->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qtTexts;
        return false;
    }
    return QCoreApplication::installTranslator(qtTexts);
}

} // namespace zq::ui
