#pragma once

// Bundles, release zips and the release host's TLS material for the updater's tests.

#include "update/ToolPaths.h"
#include "update/Updater.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

namespace quorvel::test {

struct ZipEntry {
    QByteArray name;
    QByteArray bytes;  // a link's target for links
    unsigned mode = 0; // Unix type and permission bits; 0: a plain file
};

// A zip of stored entries, names and modes exactly as given.
void writeZip(const QString &path, const QList<ZipEntry> &entries);
// Every folder, file and link below `folder`, named from `folder`'s own name down.
QList<ZipEntry> treeEntries(const QString &folder);

// A bundle `name` in `parent` with an Info.plist of `bundleId` and `build`, an executable
// that appends its build to `launchLog` (when given) and recorded digests.
QString makeBundle(const QString &parent, const QString &name, const QString &bundleId, int build,
                   const QString &launchLog = {});

update::ToolPaths standIns();
QString buildDir();

// The release host's certificate and key (from the development CA), and a client
// configuration that trusts that CA alone.
QSslCertificate hostCertificate();
QSslKey hostKey();
QSslConfiguration trustDevCa();

// Signs manifests with a key made for the test run.
class TestSigner {
public:
    TestSigner();
    QString publicKeyBase64() const;
    // The envelope of `payload`'s exact bytes, signed under "apps-1".
    QByteArray envelope(const QByteArray &payload) const;
    // A signed manifest whose "quorvel" entry offers `build` from `zipUrl`.
    QByteArray manifest(qint64 seq, qint64 build, const QString &zipUrl, const QByteArray &zip,
                        const QByteArray &extraEntryJson = {}) const;

private:
    QByteArray m_public;
    QByteArray m_secret;
};

QString sha256Hex(const QByteArray &bytes);
QByteArray readFile(const QString &path);
// An updater's settings for a test: the manifest at `manifestUrl` signed by `signer`,
// the stand-in tools, the development CA, short time-outs, `quit` in place of quitting
// and an ended process in place of the console's.
update::Updater::Settings updaterSettings(const QString &manifestUrl, const TestSigner &signer,
                                          const QString &updateDir, const QString &executablePath,
                                          std::function<void()> quit);

// The id of a process that has already ended.
qint64 endedProcessId();
// Runs a program to its end; its exit code (-1 when it could not run).
int runTool(const QString &program, const QStringList &arguments, QByteArray *errors = nullptr);

} // namespace quorvel::test
