#include <QtTest>

#include <functional>

#include <grpcpp/support/byte_buffer.h>

#include "api/AccessMatrixReader.h"

using namespace quorvel::api;
namespace v1 = veltrin::identity::v1;

namespace {

// "ada:2" is ada's row at version 2.
v1::GetAccessMatrixResponse answerOf(const QStringList &rows)
{
    v1::GetAccessMatrixResponse answer;
    for (const auto &text : rows) {
        auto *person = answer.add_rows()->mutable_person();
        person->set_username(text.section(':', 0, 0).toStdString());
        person->set_version(text.section(':', 1, 1).toLongLong());
    }
    return answer;
}

grpc::ByteBuffer bytesOf(const std::string &text)
{
    // In two slices, as a long answer arrives.
    grpc::Slice slices[] = {grpc::Slice(text.substr(0, text.size() / 2)),
                            grpc::Slice(text.substr(text.size() / 2))};
    return grpc::ByteBuffer(slices, 2);
}

struct Read {
    grpc::Status status;
    AccessMatrix matrix;
};

Read read(AccessMatrixReader &reader, const std::string &bytes)
{
    Read read;
    read.status = reader.read(bytesOf(bytes), read.matrix);
    return read;
}

// The rows written as answerOf takes them; only those `where` holds.
QStringList textOf(const AccessMatrix &matrix,
                   const std::function<bool(const std::shared_ptr<const v1::AccessMatrixRow> &)> &where = {})
{
    QStringList rows;
    for (const auto &row : matrix.rows) {
        if (!where || where(row))
            rows.append(QString::fromStdString(row->person().username()) + ':' +
                        QString::number(row->person().version()));
    }
    return rows;
}

} // namespace

class AccessMatrixReaderTest : public QObject {
    Q_OBJECT

private slots:
    // Rows, applications and fields the console does not know, as a parse of
    // the whole answer reads them.
    void readsAsAWholeParse()
    {
        v1::GetAccessMatrixResponse sent = answerOf({"ada:1", "bob:4"});
        auto *grants = sent.mutable_rows(1)->add_apps();
        grants->set_app_id("ledger");
        grants->add_roles("viewer");
        sent.mutable_rows(1)->mutable_next_expiry()->set_seconds(1700000000);
        sent.add_apps()->set_id("ledger");
        sent.add_apps()->set_id("crm");
        std::string bytes = sent.SerializeAsString();
        bytes += std::string("\x18\x07", 2); // field 3, a number
        v1::GetAccessMatrixResponse whole;
        QVERIFY(whole.ParseFromString(bytes));

        AccessMatrixReader reader;
        const auto [status, matrix] = read(reader, bytes);
        QVERIFY(status.ok());
        QCOMPARE(matrix.rows.size(), whole.rows_size());
        for (int i = 0; i < whole.rows_size(); ++i)
            QCOMPARE(matrix.rows[i]->SerializeAsString(), whole.rows(i).SerializeAsString());
        QCOMPARE(matrix.apps.size(), 2);
        QCOMPARE(matrix.apps[1].id(), "crm");
    }

    // Rows whose bytes repeat a row of the answer before are that row; the
    // rest are parsed anew.
    void sharesUnchangedRows_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("parsedAnew");
        const QStringList five{"ada:1", "bob:1", "cy:1", "dee:1", "eve:1"};
        QTest::newRow("same") << five << five << QStringList{};
        QTest::newRow("one changed") << five << QStringList{"ada:1", "bob:1", "cy:2", "dee:1", "eve:1"}
                                     << QStringList{"cy:2"};
        QTest::newRow("first and last changed")
            << five << QStringList{"ada:2", "bob:1", "cy:1", "dee:1", "eve:2"}
            << QStringList{"ada:2", "eve:2"};
        QTest::newRow("one removed") << five << QStringList{"ada:1", "cy:1", "dee:1", "eve:1"}
                                     << QStringList{};
        QTest::newRow("one added") << five << QStringList{"ada:1", "bob:1", "bo:1", "cy:1", "dee:1", "eve:1"}
                                   << QStringList{"bo:1"};
        // Out of step, the first row not found where it was looked for is
        // parsed again; from the second one on, every known row is found.
        QTest::newRow("order changed")
            << five << QStringList{"eve:1", "ada:1", "bob:1", "cy:1", "dee:1"} << QStringList{"ada:1"};
        QStringList many;
        for (int i = 10; i < 40; ++i)
            many.append(QStringLiteral("p%1:1").arg(i));
        QTest::newRow("a long run removed")
            << many << (many.mid(0, 5) + many.mid(25)) << QStringList{"p35:1"};
        QTest::newRow("a long run added and one changed")
            << (many.mid(0, 5) + many.mid(25)) << (many.mid(0, 24) + QStringList{"p24:2"} + many.mid(25))
            << (many.mid(5, 19) + QStringList{"p24:2"});
        QTest::newRow("duplicate rows")
            << five << QStringList{"ada:1", "ada:1", "bob:1"} << QStringList{"ada:1"};
        QTest::newRow("none left") << five << QStringList{} << QStringList{};
    }

    void sharesUnchangedRows()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QStringList, parsedAnew);
        AccessMatrixReader reader;
        const AccessMatrix first = read(reader, answerOf(before).SerializeAsString()).matrix;
        const auto [status, second] = read(reader, answerOf(after).SerializeAsString());
        QVERIFY(status.ok());

        QCOMPARE(textOf(second), after);
        const QStringList anew = textOf(second, [&](const auto &row) { return !first.rows.contains(row); });
        QCOMPARE(anew, parsedAnew);
    }

    // The reader keeps the rows of the last answer itself: a holder that changes or lets go
    // of the list it was given leaves the next answer sharing them all the same.
    void keepsRowsWhenTheHolderLetsGo()
    {
        AccessMatrixReader reader;
        const std::string known = answerOf({"ada:1", "bob:1", "cy:1"}).SerializeAsString();
        AccessMatrix first = read(reader, known).matrix;
        std::vector<std::weak_ptr<const v1::AccessMatrixRow>> rows(first.rows.begin(), first.rows.end());
        first.rows.removeFirst(); // a copy of its own from here on
        QCOMPARE(first.rows.size(), 2);
        first = {};
        const auto again = read(reader, answerOf({"ada:1", "bob:2", "cy:1"}).SerializeAsString());
        QVERIFY(again.status.ok());
        QCOMPARE(textOf(again.matrix), (QStringList{"ada:1", "bob:2", "cy:1"}));
        QCOMPARE(again.matrix.rows[0], rows[0].lock());
        QVERIFY(again.matrix.rows[1] != rows[1].lock());
        QCOMPARE(again.matrix.rows[2], rows[2].lock());
    }

    // An answer that cannot be read fails as a whole and leaves the reader
    // with the answer before it.
    void unreadableAnswers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("row longer than the answer") << QByteArray("\x0a\xff\xff\xff\x0f", 5);
        QTest::newRow("row that is not a row") << QByteArray("\x0a\x02\x0a\xff", 4);
        QTest::newRow("cut off in a number") << QByteArray("\x18\xff", 2);
        QTest::newRow("field zero") << QByteArray("\x00\x01", 2);
        QTest::newRow("tag longer than five bytes") << QByteArray("\x98\x80\x80\x80\x80\x00\x01", 7);
    }

    void unreadableAnswers()
    {
        QFETCH(QByteArray, bytes);
        AccessMatrixReader reader;
        const std::string known = answerOf({"ada:1", "bob:1"}).SerializeAsString();
        const AccessMatrix first = read(reader, known).matrix;
        QCOMPARE(first.rows.size(), 2);

        AccessMatrix matrix = first;
        const grpc::Status status = reader.read(bytesOf(bytes.toStdString()), matrix);
        QCOMPARE(status.error_code(), grpc::StatusCode::INTERNAL);
        QVERIFY(matrix.rows == first.rows); // untouched

        const auto again = read(reader, known);
        QVERIFY(again.status.ok());
        QVERIFY(again.matrix.rows == first.rows);
    }
};

QTEST_GUILESS_MAIN(AccessMatrixReaderTest)
#include "test_access_matrix_reader.moc"
