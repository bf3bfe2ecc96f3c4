// Shared main of every test binary: a QApplication on the offscreen platform, or on the
// Xvfb display started by the ctest fixture for tests that need a real X server.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>

#include <cstdlib>

int main(int argc, char **argv)
{
    const QByteArray platform = qgetenv("TELARIX_TEST_PLATFORM");
    if (platform == "xcb") {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            QFile file(QStringLiteral(TELARIX_XVFB_DISPLAY_FILE));
            if (file.open(QIODevice::ReadOnly))
                qputenv("DISPLAY", ":" + file.readAll().trimmed());
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Message boxes log and answer their default button instead of waiting for a person.
    qputenv("TELARIX_DIALOG_TEST", "1");

    ::testing::InitGoogleTest(&argc, argv);
    // Listing tests (ctest discovery) must work without any display.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
