// Serves a release folder (manifest.json and zip files) over HTTPS on loopback.
//   veltrin-release-host --root DIR --cert FILE --key FILE [--port N]
#include "ReleaseHost.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

// Exits with 2 when the options, certificate or key are unusable and with 1 when the port cannot
// be bound; otherwise it returns the event loop's code.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serves a release folder over HTTPS on 127.0.0.1."));
    parser.addHelpOption();
    parser.addOptions({{QStringLiteral("root"), QStringLiteral("Folder to serve."), QStringLiteral("dir")},
                       {QStringLiteral("cert"), QStringLiteral("Certificate (PEM)."), QStringLiteral("file")},
                       {QStringLiteral("key"), QStringLiteral("Private key (PEM)."), QStringLiteral("file")},
                       {QStringLiteral("port"), QStringLiteral("Port (default 9443)."), QStringLiteral("n"),
                        QStringLiteral("9443")}});
    parser.process(app);
    // An option left out gives an empty file name, which does not open, so the one check below
    // covers missing and unreadable files alike.
    QFile certFile(parser.value(QStringLiteral("cert")));
    QFile keyFile(parser.value(QStringLiteral("key")));
    if (parser.value(QStringLiteral("root")).isEmpty() || !certFile.open(QIODevice::ReadOnly) ||
        !keyFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "veltrin-release-host: --root, --cert and --key are required and readable\n");
        return 2;
    }
    const QSslCertificate certificate(&certFile, QSsl::Pem);
    // The algorithm has to be named when a key is read, so a PEM key of another kind, such as RSA,
    // comes out null and is refused below.
    const QSslKey key(&keyFile, QSsl::Ec, QSsl::Pem);
    if (certificate.isNull() || key.isNull()) {
        std::fprintf(stderr, "veltrin-release-host: the certificate or key is not PEM (EC)\n");
        return 2;
    }
    quorvel::release::ReleaseHost host(certificate, key);
    host.serveFolder(parser.value(QStringLiteral("root")));
    QObject::connect(&host, &quorvel::release::ReleaseHost::requested, [](const QString &path) {
        std::printf("GET /%s\n", qPrintable(path));
        // Output to a pipe or file is held back in blocks; flushing lets a watching process see
        // each request at once.
        std::fflush(stdout);
    });
    if (!host.listen(quint16(parser.value(QStringLiteral("port")).toUInt()))) {
        std::fprintf(stderr, "veltrin-release-host: cannot listen on 127.0.0.1:%s\n",
                     qPrintable(parser.value(QStringLiteral("port"))));
        return 1;
    }
    // Asks the host for its port instead of repeating the option, so --port 0 prints the one
    // really chosen.
    std::printf("release host on https://127.0.0.1:%u/ (loopback only, development use)\n", host.port());
    std::fflush(stdout);
    return QCoreApplication::exec();
}
