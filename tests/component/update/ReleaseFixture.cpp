#include "ReleaseFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <nlohmann/json.hpp>
#include <sodium.h>
#include <zlib.h>

#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::test {

namespace {

// Low byte first, as zip wants it: 0x0314 becomes 14 03. Higher bits are dropped, so name lengths
// and entry counts must stay below 65536.
void put16(QByteArray &out, unsigned value)
{
    out.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
}

// Low half first, so 0x04034b50 is written as 50 4b 03 04, the bytes "PK" and 3, 4.
void put32(QByteArray &out, quint32 value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

QByteArray linkTarget(const QString &path)
{
    // readlink() adds no terminating zero and returns the length, so the buffer is cut to it; a
    // failed call gives an empty target. The text is kept as stored in the link, so a relative
    // target stays relative.
    QByteArray target(4096, '\0');
    const ssize_t size =
        ::readlink(QFile::encodeName(path).constData(), target.data(), size_t(target.size()));
    target.truncate(size < 0 ? 0 : size);
    return target;
}

} // namespace

// Each entry goes into two buffers in one pass: a local header with its bytes into `body`, and a
// record pointing back to it into `directory`. The end record then locates the directory. Sizes
// and offsets are 32 bits wide, without the zip64 extension, so archives must stay small. An
// existing file is overwritten.
void writeZip(const QString &path, const QList<ZipEntry> &entries)
{
    QByteArray body;
    QByteArray directory;
    for (const ZipEntry &entry : entries) {
        const quint32 crc = quint32(
            crc32(0, reinterpret_cast<const Bytef *>(entry.bytes.constData()), uInt(entry.bytes.size())));
        const unsigned mode = entry.mode ? entry.mode : (S_IFREG | 0644);
        // Taken before the local header is appended, because the directory must point at the
        // header's first byte. The header has 30 bytes plus the name, so after a first entry with
        // a 5-byte name and 10 bytes of content the next offset is 45.
        const quint32 offset = quint32(body.size());
        put32(body, 0x04034b50);
        put16(body, 20);
        put16(body, 0);
        put16(body, 0); // stored
        put16(body, 0);
        put16(body, 0);
        put32(body, crc);
        // Compressed and uncompressed size are equal because the bytes are stored as they are.
        put32(body, quint32(entry.bytes.size()));
        put32(body, quint32(entry.bytes.size()));
        put16(body, unsigned(entry.name.size()));
        put16(body, 0);
        body.append(entry.name).append(entry.bytes);

        put32(directory, 0x02014b50);
        put16(directory, (3 << 8) | 20); // made on Unix
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, crc);
        put32(directory, quint32(entry.bytes.size()));
        put32(directory, quint32(entry.bytes.size()));
        put16(directory, unsigned(entry.name.size()));
        put16(directory, 0);
        // No comment, first disk, no internal attributes.
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        // Unix readers take the mode from the upper 16 bits, given the Unix mark above. A plain
        // 0644 file has mode 0x81a4, written as 0x81a40000.
        put32(directory, quint32(mode) << 16);
        put32(directory, offset);
        directory.append(entry.name);
    }
    QByteArray end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    // The count appears twice, for this disk and for the whole archive, which are the same here.
    put16(end, unsigned(entries.size()));
    put16(end, unsigned(entries.size()));
    put32(end, quint32(directory.size()));
    // The directory's offset equals the body's size, which holds only while the directory is
    // written directly after the body.
    put32(end, quint32(body.size()));
    put16(end, 0);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the zip");
    file.write(body + directory + end);
}

QList<ZipEntry> treeEntries(const QString &folder)
{
    // Names are taken relative to the parent, so /t/A.app gives "A.app/", "A.app/Contents/" and so
    // on. `folder` must not end in a slash: its file name would then be empty.
    const QString base = QFileInfo(folder).absolutePath();
    QList<ZipEntry> entries{{QFileInfo(folder).fileName().toUtf8() + '/', {}, S_IFDIR | 0755}};
    // The iterator does not descend into links, and the System filter makes it list broken ones
    // too.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QByteArray name = QDir(base).relativeFilePath(info.filePath()).toUtf8();
        struct stat st {};
        ::lstat(QFile::encodeName(info.filePath()).constData(), &st);
        // Links are tested first because isDir() follows them and would take a link to a folder
        // for a folder. Only plain files keep their mode from disk; folders and links get fixed
        // ones.
        if (info.isSymLink())
            entries.append({name, linkTarget(info.filePath()), S_IFLNK | 0777});
        else if (info.isDir())
            entries.append({name + '/', {}, S_IFDIR | 0755});
        else
            entries.append({name, readFile(info.filePath()), unsigned(st.st_mode)});
    }
    return entries;
}

QString buildDir()
{
    // An unset variable gives an empty string, and the paths built on it then start at the root
    // folder.
    return qEnvironmentVariable("QUORVEL_BUILD_DIR");
}

update::ToolPaths standIns()
{
    return update::ToolPaths::standIns(buildDir() + QStringLiteral("/macos-standins"));
}

// The digests are recorded last, once every file and the link are in place. A file changed
// afterwards no longer matches them, which the helper's tests use to make a signature check fail.
QString makeBundle(const QString &parent, const QString &name, const QString &bundleId, int build,
                   const QString &launchLog)
{
    const QString bundle = parent + u'/' + name;
    QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
    QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"));
    QFile plist(bundle + QStringLiteral("/Contents/Info.plist"));
    if (!plist.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write Info.plist");
    plist.write(QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleExecutable</key>
	<string>Quorvel</string>
	<key>CFBundleIdentifier</key>
	<string>%1</string>
	<key>CFBundleVersion</key>
	<string>%2</string>
</dict>
</plist>
)")
                    .arg(bundleId)
                    .arg(build)
                    .toUtf8());
    plist.close();
    QFile executable(bundle + QStringLiteral("/Contents/MacOS/Quorvel"));
    if (!executable.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the executable");
    QByteArray script = "#!/bin/sh\n";
    // Without a log the script is just its first line, which does nothing and exits with 0.
    if (!launchLog.isEmpty()) {
        QByteArray quoted = launchLog.toUtf8();
        // Inside single quotes only the quote itself needs care: a'b becomes 'a'\''b', which
        // closes the string, adds a quote and opens it again. Newlines and dollar signs pass
        // unchanged.
        quoted.replace('\'', "'\\''");
        script += "printf '%s\\n' " + QByteArray::number(build) + " >> '" + quoted + "'\n";
    }
    executable.write(script);
    executable.close();
    // Mode 0750; the script cannot be started without it, and treeEntries() carries it into the
    // zip.
    executable.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    QFile resource(bundle + QStringLiteral("/Contents/Resources/notes.txt"));
    resource.open(QIODevice::WriteOnly);
    // The text holds the build number, so bundles of different builds differ in their resources
    // too.
    resource.write("build " + QByteArray::number(build) + '\n');
    resource.close();
    // The target is relative to the link's own folder, so it still resolves after the bundle is
    // moved or copied.
    QFile::link(QStringLiteral("notes.txt"), bundle + QStringLiteral("/Contents/Resources/current.txt"));
    if (runTool(standIns().codesign, {QStringLiteral("--sign"), QStringLiteral("-"), bundle}) != 0)
        throw std::runtime_error("cannot record the bundle's digests");
    return bundle;
}

QSslCertificate hostCertificate()
{
    const auto certificates =
        QSslCertificate::fromPath(buildDir() + QStringLiteral("/dev-pki/release-host.crt"), QSsl::Pem);
    // value(0) gives a null certificate when the list is empty, where an index would be out of
    // range.
    return certificates.value(0);
}

QSslKey hostKey()
{
    QFile file(buildDir() + QStringLiteral("/dev-pki/release-host.key"));
    file.open(QIODevice::ReadOnly);
    // The key is read as an elliptic-curve key; one of another type would not load.
    return QSslKey(&file, QSsl::Ec, QSsl::Pem);
}

QSslConfiguration trustDevCa()
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the list of authorities instead of adding to it, so the system's own are not
    // accepted.
    tls.setCaCertificates(
        QSslCertificate::fromPath(buildDir() + QStringLiteral("/dev-pki/ca.crt"), QSsl::Pem));
    return tls;
}

TestSigner::TestSigner() : m_public(crypto_sign_PUBLICKEYBYTES, 0), m_secret(crypto_sign_SECRETKEYBYTES, 0)
{
    // sodium_init() returns 1 when the library is already running, so only a negative result is a
    // failure. Each signer makes its own key pair, and one signer's manifests do not verify with
    // another's key.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(m_public.data()),
                        reinterpret_cast<unsigned char *>(m_secret.data()));
}

QString TestSigner::publicKeyBase64() const
{
    return QString::fromLatin1(m_public.toBase64());
}

QByteArray TestSigner::envelope(const QByteArray &payload) const
{
    // The signature covers the raw payload, not its base64 text. Sending the payload as base64
    // inside the JSON keeps the signed bytes exactly as they were.
    QByteArray signature(crypto_sign_BYTES, 0);
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(payload.constData()), size_t(payload.size()),
                         reinterpret_cast<const unsigned char *>(m_secret.constData()));
    return QByteArray::fromStdString(nlohmann::json{{"schema", 1},
                                                    {"key_id", "apps-1"},
                                                    {"payload", payload.toBase64().toStdString()},
                                                    {"sig", signature.toBase64().toStdString()}}
                                         .dump());
}

QByteArray TestSigner::manifest(qint64 seq, qint64 build, const QString &zipUrl, const QByteArray &zip,
                                const QByteArray &extraEntryJson) const
{
    // The version is derived from the build: 11 gives "1.0.1". Builds should be 10 or more, or the
    // last part turns negative.
    nlohmann::json entry = {{"bundle_id", "com.veltrin.quorvel"},
                            {"latest",
                             {{"version", "1.0." + std::to_string(build - 10)},
                              {"build", build},
                              {"zip_url", zipUrl.toStdString()},
                              {"zip_sha256", sha256Hex(zip).toStdString()},
                              {"zip_size", zip.size()},
                              {"notes", "What is new."}}}};
    // Keys of the extra object replace whole values of the entry: a "latest" given here drops the
    // default one with all its fields. This happens before signing, so the changed manifest still
    // carries a valid signature.
    if (!extraEntryJson.isEmpty())
        entry.update(nlohmann::json::parse(extraEntryJson.toStdString()));
    const nlohmann::json payload = {{"schema", 1}, {"seq", seq}, {"apps", {{"quorvel", entry}}}};
    return envelope(QByteArray::fromStdString(payload.dump()));
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads the same as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

update::Updater::Settings updaterSettings(const QString &manifestUrl, const TestSigner &signer,
                                          const QString &updateDir, const QString &executablePath,
                                          std::function<void()> quit)
{
    update::Updater::Settings settings;
    settings.manifestUrl = QUrl(manifestUrl);
    settings.updateDir = updateDir;
    // The key id must be the one envelope() writes, "apps-1", or the verifier finds no key for the
    // manifest.
    settings.verifier = update::ManifestVerifier({{QStringLiteral("apps-1"), signer.publicKeyBase64()}});
    settings.executablePath = executablePath;
    settings.processId = endedProcessId();
    settings.tls = [] { return trustDevCa(); };
    settings.manifestTimeouts = {std::chrono::seconds(2), std::chrono::seconds(2), std::chrono::seconds(2)};
    settings.manifestDeadline = std::chrono::seconds(4);
    settings.installer.tools = standIns();
    settings.installer.timeouts = settings.manifestTimeouts;
    settings.quit = std::move(quit);
    return settings;
}

qint64 endedProcessId()
{
    QProcess done;
    done.start(QStringLiteral("/bin/true"), {});
    done.waitForStarted();
    // Read before waitForFinished(), because QProcess reports 0 once the process has ended. That
    // wait also reaps the child, so the id no longer names a process when it is returned.
    const qint64 pid = done.processId();
    done.waitForFinished();
    return pid;
}

int runTool(const QString &program, const QStringList &arguments, QByteArray *errors)
{
    QProcess process;
    process.start(program, arguments);
    // Waits two minutes at most. A program that does not start, runs too long or crashes gives -1,
    // and `errors` is then left as it was.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (errors)
        *errors = process.readAllStandardError();
    return process.exitCode();
}

} // namespace quorvel::test
