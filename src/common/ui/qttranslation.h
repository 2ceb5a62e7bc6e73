#pragma once

// Makes Qt's own dialogs (message box buttons, file dialogs, input boxes) speak Russian: installs
// qtbase_ru from Qt's translations directory once per process. The console calls it at start;
// a library entry calls it too (a no-op when the console already did). False when the
// translation is not installed (Debian package qt6-translations-l10n).
bool InstallQtTranslation();
