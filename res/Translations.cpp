// SPDX-License-Identifier: GPL-2.0-or-later
#include "res/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace {

// Installs the translation `name` for `locale` from `folder` in place of
// `installed`. The translator belongs to the application object, so it goes
// with it; a language without a file there installs nothing.
void Replace(QPointer<QTranslator>& installed, const QLocale& locale, const QString& name, const QString& folder)
{
    delete installed.data(); // a deleted translator uninstalls itself
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(locale, name, QStringLiteral("_"), folder)) {
        QCoreApplication::installTranslator(translator);
        installed = translator;
    } else {
        delete translator;
    }
}

} // namespace

void InstallTranslators(const QLocale& locale)
{
    static QPointer<QTranslator> qt;
    static QPointer<QTranslator> panel;
    // The translator installed last is asked first: the panel's own texts
    // before Qt's.
    Replace(qt, locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    Replace(panel, locale, QStringLiteral("merlox-usb-cpl"), QStringLiteral(":/i18n"));
}
