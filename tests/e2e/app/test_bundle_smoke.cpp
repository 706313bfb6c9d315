// The real bundle under a virtual X server: its window, its first screen, and
// the end of the process when the window closes.
#include "X11Probe.h"

#include "kit/VeltrinPalette.h"
#include "tests/support/DevServerFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// An X server on the first free display number from 90.
class VirtualDisplay {
public:
    // Leaves the name empty when Xvfb is missing, does not start or exits on every number tried;
    // the test reads that as having no display.
    VirtualDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        for (int n = 90; n < 190; ++n) {
            // Either the lock file or the socket marks a number as taken.
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) ||
                QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                continue;
            m_server.start(xvfb, {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"),
                                  QStringLiteral("0"), QStringLiteral("1600x1000x24"),
                                  QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!m_server.waitForStarted(5000))
                return;
            QElapsedTimer waited;
            waited.start();
            // The socket appears once the server listens. A server that exits, say because another
            // took the number first, ends the wait early and the next number is tried.
            while (waited.elapsed() < 10000 && m_server.state() == QProcess::Running &&
                   !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                QTest::qWait(50);
            if (m_server.state() == QProcess::Running) {
                m_name = QStringLiteral(":%1").arg(n);
                return;
            }
        }
    }
    ~VirtualDisplay()
    {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    const QString &name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};

} // namespace

class BundleSmokeTest : public QObject {
    Q_OBJECT

private slots:
    void windowShowsLoginAndClosingQuits()
    {
        // Declared before the console and so destroyed after it: the console's process is gone
        // before its display is.
        VirtualDisplay display;
        QVERIFY2(!display.name().isEmpty(), "Xvfb is needed (package xvfb)");
        QTemporaryDir home;

        QProcess console;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.name());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), home.path());
        // No secret service: the console starts without a saved session.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        console.setProcessEnvironment(env);
        console.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        console.start(buildDir() + QStringLiteral("/Quorvel.app/Contents/MacOS/Quorvel"), {});
        QVERIFY(console.waitForStarted(10000));

        auto x = X11Probe::connect(display.name().toStdString());
        QVERIFY(x);
        std::optional<X11Probe::Window> window;
        // The macro evaluates the expression again on each try, so every poll is a fresh search;
        // the && keeps an empty result from being dereferenced.
        QTRY_VERIFY_WITH_TIMEOUT((window = x->find("Quorvel")) && window->viewable, 20000);
        QCOMPARE(QSize(window->width, window->height), QSize(1320, 820));

        // The login screen is drawn once its primary button, in the accent colour, is.
        const std::uint32_t accent = VeltrinPalette::light().accent.rgb() & 0xffffff;
        // Takes a new capture on each call and counts exact matches only, so blended edge pixels
        // do not count.
        auto accentPixels = [&] {
            const auto pixels = x->pixels(*window);
            return std::count(pixels.begin(), pixels.end(), accent);
        };
        // A solid 50 by 20 block gives exactly 1000 and does not pass yet; 51 by 20 does.
        QTRY_VERIFY_WITH_TIMEOUT(accentPixels() > 1000, 20000);

        x->requestClose(*window);
        // The process must end by itself: a hang fails here, a crash at the exit status and an
        // error exit at the code.
        QVERIFY(console.waitForFinished(10000));
        QCOMPARE(console.exitStatus(), QProcess::NormalExit);
        QCOMPARE(console.exitCode(), 0);
    }
};

// The test process needs no display of its own, so it can start before the virtual one exists.
QTEST_GUILESS_MAIN(BundleSmokeTest)
#include "test_bundle_smoke.moc"
