#include "app/Application.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest's discovery) needs no display.
    if (testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    // What Qt keeps of the user (the file dialog's history in the user's
    // configuration, a runtime folder of its own making in /tmp when there is
    // none) goes into folders of this run, removed after the application.
    const QTemporaryDir user;
    if (!user.isValid()) {
        std::fprintf(stderr, "no temporary folder: %s\n", qPrintable(user.errorString()));
        return 1;
    }
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = user.filePath(QString::fromLatin1(variable));
        if (!QDir().mkdir(folder) ||
            !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
            return 1;
        }
        qputenv(variable, QFile::encodeName(folder));
    }
    TVemoApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
