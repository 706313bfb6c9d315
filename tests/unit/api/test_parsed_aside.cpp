#include <QtTest>

#include <grpcpp/support/byte_buffer.h>

#include "api/UnaryCall.h"
#include "veltrin/identity/v1/identity.pb.h"

using namespace quorvel::api;
namespace v1 = veltrin::identity::v1;

namespace {

grpc::ByteBuffer bytesOf(const std::string &text)
{
    grpc::Slice slice(text);
    return grpc::ByteBuffer(&slice, 1);
}

} // namespace

class ParsedAsideTest : public QObject {
    Q_OBJECT

private slots:
    void answerOutlivesItsSlot()
    {
        v1::GetAccessMatrixResponse sent;
        sent.add_rows()->mutable_person()->set_username("ada");
        sent.add_apps()->set_id("ledger");
        std::shared_ptr<const v1::GetAccessMatrixResponse> kept;
        {
            ParsedAside<v1::GetAccessMatrixResponse> slot;
            *slot.target() = bytesOf(sent.SerializeAsString());
            QVERIFY(slot.parse().ok());
            kept = slot.take();
        }
        QCOMPARE(kept->SerializeAsString(), sent.SerializeAsString());
    }

    void unreadableBytesFailTheCall()
    {
        ParsedAside<v1::GetAccessMatrixResponse> slot;
        *slot.target() = bytesOf(std::string("\x0a\xff\xff\xff\x0f", 5)); // a row longer than the answer
        const grpc::Status status = slot.parse();
        QCOMPARE(status.error_code(), grpc::StatusCode::INTERNAL);
    }
};

QTEST_GUILESS_MAIN(ParsedAsideTest)
#include "test_parsed_aside.moc"
