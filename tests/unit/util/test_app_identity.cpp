/*
 * Pins the exact header texts and label built from the app's identity; the version is spelled out,
 * so a new version means editing these strings, while the build number is read from the identity
 * itself.
 */
#include <QtTest>

#include "util/AppIdentity.h"

class AppIdentityTest : public QObject {
    Q_OBJECT

private slots:
    void headersFollowTheIdentity()
    {
        const auto &app = quorvel::AppIdentity::current();
        QCOMPARE(app.appHeader(), QStringLiteral("quorvel/1.0.0+") + QString::number(app.build));
        QCOMPARE(app.userAgent(), QStringLiteral("Quorvel 1.0.0 macOS"));
        QCOMPARE(app.bundleId, QStringLiteral("com.veltrin.quorvel"));
        QCOMPARE(app.channel, QStringLiteral("Beta"));
        QCOMPARE(app.label(), QStringLiteral("Version 1.0.0 Beta (%1)").arg(app.build));
    }
};

QTEST_APPLESS_MAIN(AppIdentityTest)
#include "test_app_identity.moc"
