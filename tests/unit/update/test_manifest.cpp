/*
 * Builds signed update manifests and checks what the verifier accepts, what it refuses and with
 * which words, and how the highest sequence number is remembered. The helpers stack up: a release
 * goes into an app entry, the entry into a payload, and the payload's bytes are signed and wrapped
 * as base64 in an envelope. Signer and verifier share one key pair made for the run. Verification
 * yields a manifest whose entry is then read, and admitManifest compares its number with the one
 * in a SeqStore before storing it. The store tests use real files in temporary directories,
 * including damaged, linked and blocked ones.
 */
#include <QtTest>

#include "update/ManifestVerifier.h"
#include "update/SeqStore.h"

#include <QTemporaryDir>

#include <nlohmann/json.hpp>
#include <sodium.h>

using namespace quorvel::update;
using nlohmann::json;

namespace {

// Both buffers get their full size before the constructor runs, because libsodium writes straight
// into them. sodium_init must come before the key is made; it returns 1 when the library was
// already initialised, hence the test for zero or more.
struct KeyPair {
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, 0);
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, 0);
    KeyPair()
    {
        QVERIFY(sodium_init() >= 0);
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                            reinterpret_cast<unsigned char *>(secretKey.data()));
    }
};

const KeyPair &testKey()
{
    // One pair is made on first use and kept for the run. sign() and verifier() both come here,
    // and with separate pairs no signature would match.
    static const KeyPair key;
    return key;
}

// Signs the raw payload bytes, before base64. The signature has a fixed length, so the length
// output is not wanted and nullptr is passed.
QByteArray sign(const QByteArray &payload)
{
    QByteArray signature(crypto_sign_BYTES, 0);
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(payload.constData()), size_t(payload.size()),
                         reinterpret_cast<const unsigned char *>(testKey().secretKey.constData()));
    return signature;
}

// A release that passes each check. The refusal rows spoil one field of it at a time, so the
// message can be traced to that field.
json release(qint64 build = 11)
{
    return {{"version", "1.0.1"},
            {"build", build},
            {"zip_url", "https://releases.test/quorvel-11.zip"},
            {"zip_sha256", std::string(64, 'a')},
            {"zip_size", 1234},
            {"notes", "Fixes."}};
}

// The entry sits under the name "quorvel", the one app() looks up; the sequence number belongs to
// the whole payload, not to one app.
json payload(json entry, qint64 seq = 7)
{
    return {{"schema", 1}, {"seq", seq}, {"apps", {{"quorvel", std::move(entry)}}}};
}

json appEntry(json latest = release())
{
    return {{"bundle_id", "com.veltrin.quorvel"}, {"latest", std::move(latest)}};
}

// Takes the base64 text as it is, so that rows can pass text that envelope() would never produce,
// such as a missing padding or a line break.
QByteArray envelopeText(const QByteArray &payloadBase64, const QByteArray &signatureBase64,
                        const std::string &keyId = "apps-1")
{
    return QByteArray::fromStdString(json{
        {"schema", 1},
        {"key_id", keyId},
        {"payload", payloadBase64.toStdString()},
        {"sig",
         signatureBase64.toStdString()}}.dump());
}

QByteArray envelope(const QByteArray &payloadBytes, const QByteArray &signature,
                    const std::string &keyId = "apps-1")
{
    return envelopeText(payloadBytes.toBase64(), signature.toBase64(), keyId);
}

// The body is dumped once, and the same bytes are signed and sent. Dumping it twice would tie the
// signature to the JSON text coming out identical both times.
QByteArray signedManifest(const json &body)
{
    const QByteArray bytes = QByteArray::fromStdString(body.dump());
    return envelope(bytes, sign(bytes));
}

// Knows the key id "apps-1" only, so an envelope that names another id is refused even if the
// signature itself is right.
ManifestVerifier verifier()
{
    return ManifestVerifier(
        {{QStringLiteral("apps-1"), QString::fromLatin1(testKey().publicKey.toBase64())}});
}

// Only ManifestException counts as a refusal; another exception escapes and fails the test. A step
// that goes through gives "(accepted)", which matches none of the expected messages.
QString refusalOf(const std::function<void()> &step)
{
    try {
        step();
    } catch (const ManifestException &e) {
        return e.message();
    }
    return QStringLiteral("(accepted)");
}

// Verifies and reads this console's entry, as a check does.
std::optional<AppEntry> read(const QByteArray &text)
{
    return verifier().verify(text).app();
}

} // namespace

class ManifestTest : public QObject {
    Q_OBJECT

private slots:
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");

        const QByteArray good = QByteArray::fromStdString(payload(appEntry()).dump());
        QByteArray tampered = good;
        // Turns "1.0.1" into "1.0.2": offset 4 is the last digit. The payload stays valid JSON of
        // the same length, so only the signature can give the change away.
        tampered[tampered.indexOf("1.0.1") + 4] = '2';
        // The field is changed before signing, so the signature is right and the refusal must come
        // from reading the release.
        const auto withRelease = [](const char *key, json value) {
            json latest = release();
            latest[key] = std::move(value);
            return signedManifest(payload(appEntry(latest)));
        };
        const auto withoutRelease = [](const char *key) {
            json latest = release();
            latest.erase(key);
            return signedManifest(payload(appEntry(latest)));
        };
        json bodySchema2 = payload(appEntry());
        bodySchema2["schema"] = 2;
        // A double of 7.0 is dumped as "7.0" and parsed back as a float, so the number is refused
        // for its type although its value is whole.
        json floatSeq = payload(appEntry());
        floatSeq["seq"] = 7.0;
        // The first element is complete and the second has no build. One bad object is enough to
        // refuse the entry, while elements that are not objects are passed over, as
        // readsTheEntry() shows.
        json withdrawnNoBuild = appEntry();
        withdrawnNoBuild["withdrawn"] = json::array({json{{"build", 9}}, json{{"reason", "Broken."}}});
        json noBundle = appEntry();
        noBundle.erase("bundle_id");
        const QByteArray sig = sign(good);
        const QString b64 = QStringLiteral("The update manifest is not valid base64.");

        QTest::newRow("not JSON") << QByteArray("{\"schema\": 1,")
                                  << "The update manifest is not valid JSON.";
        QTest::newRow("not an object") << QByteArray("[1]") << "The update manifest is not an object.";
        QTest::newRow("envelope schema 2")
            << QByteArray(R"({"schema":2,"key_id":"apps-1","payload":"","sig":""})")
            << "The update manifest has an unknown schema.";
        QTest::newRow("sig not a string")
            << QByteArray(R"({"schema":1,"key_id":"apps-1","payload":"","sig":5})")
            << "The update manifest is incomplete.";
        QTest::newRow("unknown key id")
            << envelope(good, sig, "apps-2") << "The update manifest is signed with an unknown key (apps-2).";
        // The break falls after the first group of four characters. A lenient decoder would skip
        // it and return the same bytes, so this shows that decoding is strict.
        QTest::newRow("payload with a line break")
            << envelopeText(good.toBase64().insert(4, '\n'), sig.toBase64()) << b64;
        // Ten characters need two padding signs to make up whole groups of four.
        QTest::newRow("payload without its padding") << envelopeText("eyJhIjoxfQ", sig.toBase64()) << b64;
        // "-" exists only in the URL alphabet. It replaces the first character, so the length
        // stays right and the alphabet alone is at fault.
        QTest::newRow("sig in the URL alphabet")
            << envelopeText(good.toBase64(), "-" + sig.toBase64().mid(1)) << b64;
        // A detached signature has 64 bytes; this row and the next are one short and one over.
        QTest::newRow("63-byte signature")
            << envelope(good, sig.left(63)) << "The update signature has the wrong length.";
        QTest::newRow("65-byte signature")
            << envelope(good, sig + 'x') << "The update signature has the wrong length.";
        QTest::newRow("one payload byte changed")
            << envelope(tampered, sig) << "The update manifest signature is wrong; it was not trusted.";
        // The bytes are signed correctly, so the signature passes and the refusal comes from
        // parsing. The same goes for the rows below that sign their own text.
        QTest::newRow("signed payload not JSON")
            << envelope("not json", sign("not json")) << "The update payload is not valid JSON.";
        // The byte 0xff never occurs in UTF-8, so the quoted string is not valid JSON text.
        QTest::newRow("signed payload not UTF-8")
            << envelope("\"\xff\"", sign("\"\xff\"")) << "The update payload is not valid JSON.";
        QTest::newRow("signed payload an array")
            << envelope("[]", sign("[]")) << "The update payload is not an object.";
        QTest::newRow("payload schema 2")
            << signedManifest(bodySchema2) << "The update payload has an unknown schema.";
        QTest::newRow("seq a float") << signedManifest(floatSeq) << "The update payload is incomplete.";
        QTest::newRow("entry not an object")
            << signedManifest(payload("quorvel")) << "The entry for quorvel is not readable.";
        QTest::newRow("no latest release")
            << signedManifest(payload(json{{"bundle_id", "com.veltrin.quorvel"}}))
            << "The app has no latest release.";
        QTest::newRow("no bundle id")
            << signedManifest(payload(noBundle)) << "The manifest is missing \"bundle_id\".";
        QTest::newRow("sha256 of 63 digits")
            << withRelease("zip_sha256", std::string(63, 'a')) << "The release has no valid sha256.";
        // The length is right at 64, so only the last character, "g", can cause the refusal.
        QTest::newRow("sha256 not hexadecimal")
            << withRelease("zip_sha256", std::string(63, 'a') + "g") << "The release has no valid sha256.";
        QTest::newRow("no sha256") << withoutRelease("zip_sha256")
                                   << "The manifest is missing \"zip_sha256\".";
        QTest::newRow("size 0") << withRelease("zip_size", 0) << "The release has no valid size.";
        // A wrong type reads as a missing field, while a number of the right type but out of
        // range, such as the 0 above, has a message of its own.
        QTest::newRow("size a float")
            << withRelease("zip_size", 1234.0) << "The manifest is missing \"zip_size\".";
        QTest::newRow("build a string") << withRelease("build", "11") << "The manifest is missing \"build\".";
        // An empty text in a required field counts as missing too.
        QTest::newRow("version empty")
            << withRelease("version", "") << "The manifest is missing \"version\".";
        QTest::newRow("no zip url") << withoutRelease("zip_url") << "The manifest is missing \"zip_url\".";
        QTest::newRow("withdrawn element without build")
            << signedManifest(payload(withdrawnNoBuild)) << "The manifest is missing \"build\".";
    }

    void refusals()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        // read() runs both verify() and app(), so a refusal at either step is caught.
        QCOMPARE(refusalOf([&] { read(text); }), message);
    }

    void keyOfTheBuild_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("message");
        QTest::newRow("placeholder")
            << ManifestVerifier::placeholderKey
            << "The update signing key is not configured in this build; updates are refused.";
        QTest::newRow("not base64") << QStringLiteral("not base64!")
                                    << "The update manifest is not valid base64.";
        // Valid base64, but one byte short of a public key, so decoding passes and the length
        // check refuses it.
        QTest::newRow("31 bytes") << QString::fromLatin1(QByteArray(31, 'k').toBase64())
                                  << "The trusted key apps-1 is not 32 bytes.";
    }

    void keyOfTheBuild()
    {
        QFETCH(QString, key);
        QFETCH(QString, message);
        // Built outside refusalOf, so a bad key must not throw here; it has to be reported by
        // verify(). The manifest itself is signed correctly, which leaves the key as the only
        // reason to refuse.
        const ManifestVerifier build({{QStringLiteral("apps-1"), key}});
        QCOMPARE(refusalOf([&] { build.verify(signedManifest(payload(appEntry()))); }), message);
    }

    void readsTheEntry()
    {
        json latest = release(12);
        // The digest is given in capitals and expected back in small letters, so later comparisons
        // need not mind the case.
        latest["zip_sha256"] = std::string(64, 'A');
        latest["notes"] = 5; // another type reads as empty
        json entry = appEntry(latest);
        // The minimum has no reason, which is allowed and reads as an empty text.
        entry["minimum"] = {{"build", 11}};
        // The string and the 3 are skipped because they are not objects, which leaves one
        // withdrawn build.
        entry["withdrawn"] = json::array({"a string", json{{"build", 10}, {"reason", "Broken."}}, 3});
        const Manifest manifest = verifier().verify(signedManifest(payload(entry, 42)));
        QCOMPARE(manifest.seq(), 42);
        const auto app = manifest.app();
        QVERIFY(app);
        QCOMPARE(app->bundleId, QStringLiteral("com.veltrin.quorvel"));
        QCOMPARE(app->latest.build, 12);
        QCOMPARE(app->latest.zipSha256, QString(64, u'a'));
        QCOMPARE(app->latest.zipSize, 1234);
        QCOMPARE(app->latest.notes, QString());
        QVERIFY(app->minimum);
        QCOMPARE(app->minimum->build, 11);
        QCOMPARE(app->minimum->reason, QString());
        QCOMPARE(app->withdrawn.size(), 1);
        QCOMPARE(app->withdrawn.first().reason, QStringLiteral("Broken."));

        // A manifest that names only other apps is valid: app() gives nullopt instead of throwing.
        const json otherApp = {{"schema", 1}, {"seq", 1}, {"apps", {{"another", appEntry()}}}};
        QVERIFY(!verifier().verify(signedManifest(otherApp)).app());
    }

    void sequence()
    {
        QTemporaryDir dir;
        // Neither folder exists yet. Reading must cope with that and give 0, and the first
        // accepted number has to create both.
        const SeqStore store(dir.filePath(QStringLiteral("update/nested")));
        const auto manifest = [](qint64 seq) {
            return verifier().verify(signedManifest(payload(appEntry(), seq)));
        };

        QCOMPARE(store.highest(), 0);
        QVERIFY(admitManifest(manifest(7), store));
        QCOMPARE(store.highest(), 7);
        QVERIFY(admitManifest(manifest(7), store)); // the same number again is fine
        // A lower number is refused even with a right signature, so an old manifest cannot be
        // played back. The stored 7 must survive the refusal.
        QCOMPARE(
            refusalOf([&] { admitManifest(manifest(6), store); }),
            QStringLiteral("The update manifest is older than one already seen (6 < 7); it was refused."));
        QCOMPARE(store.highest(), 7);
        QVERIFY(!QFile::exists(store.filePath() + QStringLiteral(".tmp")));

        // An unreadable entry refuses the manifest and stores nothing.
        QCOMPARE(refusalOf([&] { admitManifest(verifier().verify(signedManifest(payload("x", 9))), store); }),
                 QStringLiteral("The entry for quorvel is not readable."));
        // Number 9 is above 7 and would have passed on its own, so the entry has to be read before
        // the number is stored. Otherwise a broken manifest would shut out a later, good one
        // numbered 8.
        QCOMPARE(store.highest(), 7);
        // No entry for this console still moves the number on.
        admitManifest(
            verifier().verify(signedManifest({{"schema", 1}, {"seq", 8}, {"apps", json::object()}})), store);
        QCOMPARE(store.highest(), 8);
    }

    // Only a whole number in an object counts. The string "7" is not converted, 7.5 is not
    // rounded, and the text that is not JSON just lacks its closing brace.
    void storedNumberReadsAsZero_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("a string") << QByteArray(R"({"seq": "7"})");
        QTest::newRow("a float") << QByteArray(R"({"seq": 7.5})");
        QTest::newRow("not JSON") << QByteArray(R"({"seq": 7)");
        QTest::newRow("an array") << QByteArray("[7]");
    }

    void storedNumberReadsAsZero()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const SeqStore store(dir.path());
        QFile file(store.filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QCOMPARE(store.highest(), 0);
        // Since the damaged file reads as 0, the 3 is accepted as higher, and writing it mends the
        // file.
        store.accept(3); // a damaged file is replaced by the next number
        QCOMPARE(store.highest(), 3);
    }

    // A crash's leftover or a planted link at the temporary name is replaced, not written through.
    void temporaryFileIsNeverFollowed()
    {
        QTemporaryDir dir;
        const SeqStore store(dir.path());
        const QString victim = dir.filePath(QStringLiteral("victim"));
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
        file.close();
        // The link sits where the store writes before the result takes its final name. Opening
        // that path in the ordinary way would write the number into the victim.
        QVERIFY(QFile::link(victim, store.filePath() + QStringLiteral(".tmp")));
        store.accept(5);
        QCOMPARE(store.highest(), 5);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep me"));
        // Moving the planted link into place would also leave the victim intact, so the final path
        // must be checked to be no link itself.
        QVERIFY(!QFileInfo(store.filePath()).isSymLink());
        QVERIFY(!QFileInfo::exists(store.filePath() + QStringLiteral(".tmp")));
    }

    void unwritableStoreFailsTheCheck()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("a file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The folder cannot be made, or "seq.json" cannot be replaced.
        const SeqStore noFolder(dir.filePath(QStringLiteral("a file/update")));
        // The parent of the wanted folder is a regular file, so the folder cannot be created. The
        // failure must reach the caller as an exception, or the number would be lost unnoticed.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, noFolder.accept(5));
        const SeqStore blocked(dir.path());
        // A directory stands where the file belongs, and a file cannot be renamed over a
        // directory. The write therefore fails at the last step, after which no temporary file may
        // be left and the number still reads as 0.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("seq.json")));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, blocked.accept(5));
        QCOMPARE(blocked.highest(), 0);
        QVERIFY(!QFile::exists(blocked.filePath() + QStringLiteral(".tmp")));
    }
};

QTEST_GUILESS_MAIN(ManifestTest)
#include "test_manifest.moc"
