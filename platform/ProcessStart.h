// ProcessStart: what every program of Vantor sets up for its process before it
// shows anything: room for the open folders of deep trees, and Qt's own texts
// (message box buttons, file dialogs) in the desktop's language.
#pragma once

#include <QLocale>
#include <QtGlobal>

// Raises the soft limit of open files to the hard limit (or to the kernel's
// ceiling when the hard limit is unlimited). A copy run keeps one open folder
// per level of the tree it walks, so the usual soft limit of 1,024 ends deep
// trees early. Returns the soft limit in force afterwards; when it cannot be
// raised the process runs on with what it had, and what then fails is logged
// by the run like any other failure.
quint64 RaiseOpenFileLimit();

// Loads Qt's own translations (the qtbase catalogue from Qt's translations
// folder) for `locale` and installs them in the application, which must
// exist. Returns false when Qt ships none for that language (or it cannot be
// read): Qt's texts then stay English. Only Qt's own texts are affected; the
// program's texts come from its language files.
bool InstallQtTranslations(const QLocale &locale = QLocale::system());

// Both of the above; every program calls it once, right after it has made its
// application object.
void PrepareProcess();
