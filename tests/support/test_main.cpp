// Shared main of every test binary: a QApplication on the offscreen platform, or on the
// Xvfb display started by the ctest fixture for tests that need a real X server.
//
// Tests send nothing off the machine, name look-ups included: the binary runs with the look-up
// guard of tests/lookupguard preloaded, and so does every program it starts (they inherit the
// environment), and a test during which one of them asked for a name other than the machine's
// own fails with the names asked for.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

const char kGuardLibrary[] = TELARIX_LOOKUP_GUARD_LIB;

// The environment that loads the guard: set here, and the binary runs itself again with it
// (only a program started with LD_PRELOAD has the guard in place for its own look-ups). The file
// the guard writes to is made here unless the caller names one (a survey over many binaries).
void LoadLookupGuard(char **argv)
{
    const char *preload = std::getenv("LD_PRELOAD");
    if (preload && std::strstr(preload, kGuardLibrary))
        return;
    if (access(kGuardLibrary, R_OK) != 0) {
        std::fprintf(stderr, "test_main: the look-up guard %s is missing\n", kGuardLibrary);
        std::exit(1);
    }
    if (!std::getenv("TELARIX_LOOKUP_RECORD")) {
        std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                           "/telarix-lookups-XXXXXX";
        const int fd = mkstemp(path.data());
        if (fd >= 0) {
            close(fd);
            setenv("TELARIX_LOOKUP_RECORD", path.c_str(), 1);
            setenv("TELARIX_LOOKUP_RECORD_OWNED", "1", 1);
        }
    }
    std::string newPreload = kGuardLibrary;
    if (preload && *preload)
        newPreload += std::string(":") + preload;
    setenv("LD_PRELOAD", newPreload.c_str(), 1);
    // A library preloaded ahead of the sanitizer's runtime is refused unless told otherwise.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    if (asan.find("verify_asan_link_order") == std::string::npos)
        asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0";
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
    // By its own path, not /proc/self/exe, so that its processes keep the binary's name.
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        self[length] = '\0';
        execv(self, argv);
    }
    std::fprintf(stderr, "test_main: could not run again with the look-up guard\n");
    std::exit(1);
}

// Fails the test during which a name was looked up (the lines the guard wrote meanwhile).
class LookupCheck : public ::testing::EmptyTestEventListener
{
public:
    explicit LookupCheck(QString path) : m_path(std::move(path)) {}

    void OnTestStart(const ::testing::TestInfo &) override { m_start = QFile(m_path).size(); }

    void OnTestEnd(const ::testing::TestInfo &) override
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly) || file.size() <= m_start)
            return;
        file.seek(m_start);
        const QByteArray lines = file.readAll();
        if (qgetenv("TELARIX_LOOKUP_GUARD") == "record")
            return;
        ADD_FAILURE() << "host names were looked up off the machine (pid, program, call, name):\n"
                      << lines.constData();
    }

private:
    QString m_path;
    qint64 m_start = 0;
};

} // namespace

int main(int argc, char **argv)
{
    LoadLookupGuard(argv);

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
    const QString record = qEnvironmentVariable("TELARIX_LOOKUP_RECORD");
    const bool ownRecord = qEnvironmentVariableIsSet("TELARIX_LOOKUP_RECORD_OWNED");
    // The file belongs to this run only: the programs it starts find the variable unset.
    qunsetenv("TELARIX_LOOKUP_RECORD_OWNED");
    int result = 0;
    // Listing tests (ctest discovery) must work without any display.
    if (::testing::GTEST_FLAG(list_tests)) {
        result = RUN_ALL_TESTS();
    } else {
        if (!record.isEmpty())
            ::testing::UnitTest::GetInstance()->listeners().Append(new LookupCheck(record));
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (ownRecord)
        QFile::remove(record);
    return result;
}
