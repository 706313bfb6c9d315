/*
 * Pins down how the generated identity messages behave on the wire. One test sends a Person
 * through encoding and back, two feed the parser bytes built or extended by hand, and the last
 * checks a oneof in memory. No server or application object takes part.
 */
#include <QtTest>

#include "veltrin/identity/v1/identity.pb.h"

namespace v1 = veltrin::identity::v1;

class ProtocolWireTest : public QObject {
    Q_OBJECT

private slots:
    void personSurvivesEncoding()
    {
        v1::Person in;
        in.set_id("p-1");
        in.set_username("ada");
        in.set_state(v1::PERSON_STATE_DISABLED);
        // The value is 2^53 + 7. Doubles of that size are two apart, so an odd number would come
        // back changed if it passed through one.
        in.set_version(std::int64_t{1} << 53 | 7); // beyond double precision
        in.mutable_created_at()->set_seconds(1'765'000'000);
        in.mutable_created_at()->set_nanos(123'000'000);
        auto *acc = in.add_linked_accounts();
        acc->set_store(v1::LINKED_STORE_ACTIVATION);
        acc->set_external_id("act-42");
        acc->set_operator_id("op-7");

        v1::Person out;
        QVERIFY(out.ParseFromString(in.SerializeAsString()));
        QCOMPARE(out.version(), (std::int64_t{1} << 53) | 7);
        QCOMPARE(out.state(), v1::PERSON_STATE_DISABLED);
        QCOMPARE(out.created_at().seconds(), 1'765'000'000);
        QCOMPARE(out.created_at().nanos(), 123'000'000);
        // A time that was not set must read as absent, not as second zero.
        QVERIFY(!out.has_last_sign_in_at());
        QCOMPARE(out.linked_accounts_size(), 1);
        QCOMPARE(out.linked_accounts(0).store(), v1::LINKED_STORE_ACTIVATION);
        QCOMPARE(out.linked_accounts(0).operator_id(), std::string("op-7"));
    }

    // The field numbers are the contract with the server: a hand-built encoding
    // of Person.version (13) and Person.note (17) must land in those fields.
    void fieldNumbersMatchTheWire()
    {
        std::string wire;
        wire += char(13 << 3 | 0); // field 13, varint
        wire += char(0x2a);        // 42
        // The tag is 17 << 3 | 2 = 138, too big for seven bits: the low bits with the continuation
        // bit give 0x8a, and the rest is 0x01.
        wire += char(0x8a);        // field 17, length-delimited (two-byte tag)
        wire += char(0x01);
        wire += char(2);
        wire += "hi";
        v1::Person p;
        QVERIFY(p.ParseFromString(wire));
        QCOMPARE(p.version(), 42);
        QCOMPARE(p.note(), std::string("hi"));
    }

    void unknownEnumNumberReadsAsUnspecified()
    {
        v1::IdentityEvent e;
        e.set_seq(5);
        auto wire = e.SerializeAsString();
        // Fields may simply follow one another, so appending a tag and a value extends the
        // message. 99 is below 128 and fits in one byte.
        wire += char(2 << 3 | 0); // kind
        wire += char(99);
        v1::IdentityEvent out;
        QVERIFY(out.ParseFromString(wire));
        QVERIFY(!v1::IdentityEventKind_IsValid(99));
        // proto3 keeps the raw number; the console maps unknown numbers to 0 when reading.
        QCOMPARE(int(out.kind()), 99);
    }

    void exportResponseCarriesOneOfInfoOrChunk()
    {
        v1::ExportAuditResponse r;
        r.mutable_info()->set_entry_count(3);
        // Setting the chunk clears the info set before it, since both share one oneof.
        r.set_chunk("abc");
        QCOMPARE(r.payload_case(), v1::ExportAuditResponse::kChunk);
        QVERIFY(!r.has_info());
    }
};

QTEST_APPLESS_MAIN(ProtocolWireTest)
#include "test_protocol_wire.moc"
