/*
 * Installs Qt's Russian qtbase translation once per process. A property on the application object
 * marks it as installed, so later calls return true at once. The result is false when there is no
 * application or the file fails to load.
 */
#include "common/ui/qttranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallQtTranslation()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    // One translator per process, whoever asks first; it lives as long as the application.
    static const char* const kMark = "acsQtTranslation";
    if (app->property(kMark).toBool())
        return true;
    auto* translator = new QTranslator(app);
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // A translator that failed to load is deleted rather than left parented to the
        // application.
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    app->setProperty(kMark, true);
    return true;
}
