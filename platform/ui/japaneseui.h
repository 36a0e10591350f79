#pragma once
// What every window program of ours (the manager, the log service, the patch
// tool) sets up once, right after creating its QApplication, so that its
// windows read as on a Japanese desktop:
//  - Qt's own Japanese texts (the standard buttons of message boxes read
//    "はい", "いいえ", "キャンセル"), from Qt's translations of the system
//    (Debian: qt6-translations-l10n);
//  - one Japanese UI font for the whole interface, so Latin and Japanese text
//    come from the same font instead of a Latin font with a fallback;
//  - buttons that take Enter and the accessibility interface's actions as the
//    person's input (personinput.h).
#include <QString>
#include <QStringList>

class QApplication;

namespace zq::ui {

// The UI font families we look for, in order of preference.
QStringList japaneseUiFontFamilies();
// The first of them that is installed; empty when none is.
QString japaneseUiFontFamily();

// Installs the button input, the translations and the font into `app`. False
// when Qt's Japanese translations could not be loaded (the program still runs,
// in English button texts); a missing font keeps Qt's default one.
bool installJapaneseUi(QApplication &app);

} // namespace zq::ui
