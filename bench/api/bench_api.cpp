// GrpcAccessApi against a raw grpc++ stub on the same channel, on loopback
// against the development server seeded with 10,000 people:
//  - listPeople of 200 people: median latency of 200 calls, including the
//    hand-off to the UI thread and the coroutine (budget: 1.15 x raw);
//  - exportAudit of every entry: throughput (budget: 85 % of raw);
//  - the longest gap between event-loop iterations while the API runs
//    (budget: 4 ms).
// Exits non-zero when a figure misses its budget.

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <vector>

#include <qcoro/qcoroasyncgenerator.h>
#include <qcoro/qcorotask.h>

#include "DevServerFixture.h"
#include "api/ApiError.h"
#include "api/GrpcAccessApi.h"
#include "bench/support/Figures.h"
#include "bench/support/LoopGaps.h"
#include "bench/support/Stats.h"
#include "tests/support/AwaitSync.h"
#include "util/AppIdentity.h"
#include "util/ProcessMemory.h"
#include "veltrin/identity/v1/identity.grpc.pb.h"

using namespace quorvel;
using bench::median;
using bench::percentile;
using bench::runUntil;
using namespace quorvel::api;
using Clock = std::chrono::steady_clock;

namespace {

// Each report written here ends with Qt::endl, which flushes, so figures appear as soon as they
// are measured.
QTextStream out(stdout);

// Keeps the fraction that a whole-number duration would drop: 1,500 microseconds become 1.5.
double millis(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The baseline side of the comparison: blocking stubs, plus the authorization value that prepare()
// puts on each call by hand.
struct Raw {
    std::unique_ptr<v1::PeopleService::Stub> people;
    std::unique_ptr<v1::AuditService::Stub> audit;
    std::string authorization;

    // Must run before the call starts, on a fresh context each time, because a grpc::ClientContext
    // serves one call. The deadline is a point in time, not a length, so it is worked out here
    // from the current time.
    void prepare(grpc::ClientContext &context, std::chrono::seconds timeout) const
    {
        context.AddMetadata("user-agent", AppIdentity::current().userAgent().toStdString());
        context.AddMetadata("authorization", authorization);
        context.set_deadline(std::chrono::system_clock::now() + timeout);
    }
};

// 200 people a page matches the page size apiListPeople() asks for, so both sides carry the same
// load.
v1::ListPeopleRequest peopleRequest()
{
    v1::ListPeopleRequest request;
    request.set_page_size(200);
    return request;
}

// Shared by the raw and the API export, so both ask the server for the same thing.
v1::ExportAuditRequest exportRequest()
{
    v1::ExportAuditRequest request;
    request.set_format(v1::EXPORT_FORMAT_CSV);
    return request;
}

// Times one blocking call. The context is prepared before the clock starts, and the result is
// checked after it stops. A page of other than 200 people throws, since a smaller answer would
// make the time meaningless.
double rawListPeople(const Raw &raw)
{
    grpc::ClientContext context;
    raw.prepare(context, std::chrono::seconds(20));
    v1::ListPeopleResponse response;
    const auto start = Clock::now();
    const auto status = raw.people->ListPeople(&context, peopleRequest(), &response);
    const auto took = Clock::now() - start;
    if (!status.ok() || response.people_size() != 200)
        throw std::runtime_error("raw ListPeople failed: " + status.error_message());
    return millis(took);
}

// Makes the calls one after another, each awaited before the next begins, so a sample holds one
// call's full trip including the coroutine's resumption. The size check comes after the sample is
// taken and adds nothing to it.
QCoro::Task<std::vector<double>> apiListPeople(GrpcAccessApi &api, int calls)
{
    std::vector<double> took;
    for (int i = 0; i < calls; ++i) {
        const auto start = Clock::now();
        auto listPeopleCall = api.listPeople({.pageSize = 200});
        const auto page = co_await std::move(listPeopleCall);
        took.push_back(millis(Clock::now() - start));
        if (page.people_size() != 200)
            throw std::runtime_error("listPeople returned a short page");
    }
    co_return took;
}

// What one export moved and how long it took. A megabyte is 1,000,000 bytes here: 50,000,000 bytes
// in 0.5 seconds give 100 MB/s. The speed needs seconds above zero, which a default-made Transfer
// does not have.
struct Transfer {
    qint64 bytes = 0;
    qint64 entries = 0;
    double seconds = 0;
    double mbPerSecond() const { return double(bytes) / 1e6 / seconds; }
};

// Reads the stream to its end on the calling thread. Finish() comes after Read() has returned
// false and tells a complete stream from a broken one. The clock stops after Finish(), so waiting
// for the final status counts too.
Transfer rawExport(const Raw &raw)
{
    grpc::ClientContext context;
    raw.prepare(context, std::chrono::seconds(300));
    Transfer transfer;
    const auto start = Clock::now();
    auto reader = raw.audit->ExportAudit(&context, exportRequest());
    v1::ExportAuditResponse message;
    while (reader->Read(&message)) {
        if (message.has_info())
            transfer.entries = message.info().entry_count();
        transfer.bytes += qint64(message.chunk().size());
    }
    const auto status = reader->Finish();
    transfer.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!status.ok())
        throw std::runtime_error("raw ExportAudit failed: " + status.error_message());
    return transfer;
}

// Counts the same bytes and entries as rawExport(), but through the asynchronous generator:
// awaiting begin() fetches the first message and awaiting ++it each further one, with the event
// loop free to run in between.
QCoro::Task<Transfer> apiExport(GrpcAccessApi &api)
{
    Transfer transfer;
    const auto start = Clock::now();
    auto stream = api.exportAudit(exportRequest());
    for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it) {
        if ((*it).has_info())
            transfer.entries = (*it).info().entry_count();
        transfer.bytes += qint64((*it).chunk().size());
    }
    transfer.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    co_return transfer;
}

// Takes the first field of the file, the one-minute average: "0.42 0.30 0.25 1/300 1234" gives
// "0.42". Where the file cannot be opened the report says "unknown".
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly)
               ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 0)
               : QStringLiteral("unknown");
}

} // namespace

// Returns 0 when the figures meet their budgets, 1 when one misses, and 2 when the server has no
// port and nothing was measured. Login comes before the raw stubs are set up, because their
// authorization value is made from its token.
int main(int argc, char **argv)
{
    keepFreedMemory(); // as the console does
    QCoreApplication app(argc, argv);
    test::DevServer server(bench::seed());
    if (server.port() == 0)
        return 2;
    const ChannelTarget target{server.address(), server.serverName()};
    GrpcAccessApi api(server.caPem(), {}, target);
    const auto login =
        test::awaitSync(api.login(QStringLiteral("admin"), server.password(QStringLiteral("admin")),
                                  server.totp(QStringLiteral("admin"))));
    api.setToken(QString::fromStdString(login.token()));

    // The raw stubs share the API's kind of channel: same TLS, options and interceptors.
    const auto rawChannel = createChannel(server.caPem(), target);
    Raw raw{v1::PeopleService::NewStub(rawChannel->forNewCall()),
            v1::AuditService::NewStub(rawChannel->forNewCall()), "Bearer " + login.token()};

    // Run around the API's calls and not the raw ones: those block this thread, and their whole
    // duration would show up as a gap.
    bench::LoopGaps gaps;
    bool allOk = true;

    // listPeople: warm up both, then alternate blocks so drift hits both alike.
    for (int i = 0; i < 20; ++i)
        rawListPeople(raw);
    test::awaitSync(apiListPeople(api, 20));
    std::vector<double> rawTimes;
    std::vector<double> apiTimes;
    // Four blocks of 50 give 200 samples a side. The 20 warm-up calls on each side are left out of
    // them.
    for (int block = 0; block < 4; ++block) {
        for (int i = 0; i < 50; ++i)
            rawTimes.push_back(rawListPeople(raw));
        gaps.start();
        const auto times = test::awaitSync(apiListPeople(api, 50));
        gaps.stop();
        apiTimes.insert(apiTimes.end(), times.begin(), times.end());
    }
    const double rawMedian = median(rawTimes);
    const double apiMedian = median(apiTimes);
    out << "listPeople, 200 people, median of " << apiTimes.size() << " calls: raw " << rawMedian
        << " ms, API " << apiMedian << " ms, ratio " << apiMedian / rawMedian << Qt::endl;
    // &= evaluates its right side even when allOk is already false, so a missed budget does not
    // keep later figures from being reported. With a raw median of 2.0 ms, the API may take up to
    // 2.3 ms.
    allOk &= bench::figure(QStringLiteral("api: listPeople, API / raw gRPC (median)"),
                           bench::ratio(apiMedian / rawMedian), QStringLiteral("<= 1.15"),
                           apiMedian <= 1.15 * rawMedian);

    // exportAudit: best of two runs each, alternating.
    try {
        Transfer rawBest;
        Transfer apiBest;
        for (int run = 0; run < 2; ++run) {
            const Transfer r = rawExport(raw);
            // The best so far starts with zero bytes and zero seconds, and 0 / 0 would be NaN,
            // which no speed compares greater than. The floor of 1e-9 seconds makes the starting
            // speed 0, so the first run is taken.
            if (r.mbPerSecond() > rawBest.bytes / std::max(rawBest.seconds, 1e-9) / 1e6)
                rawBest = r;
            gaps.start();
            const Transfer a = test::awaitSync(apiExport(api), 300000);
            gaps.stop();
            // Each export is itself audited, so the next one is a line longer.
            if (std::abs(a.bytes - r.bytes) > r.bytes / 100)
                throw std::runtime_error("the API export differs in size from the raw one");
            if (a.mbPerSecond() > apiBest.bytes / std::max(apiBest.seconds, 1e-9) / 1e6)
                apiBest = a;
        }
        out << "exportAudit, " << rawBest.entries << " entries, " << rawBest.bytes << " bytes: raw "
            << rawBest.mbPerSecond() << " MB/s, API " << apiBest.mbPerSecond() << " MB/s, ratio "
            << apiBest.mbPerSecond() / rawBest.mbPerSecond() << Qt::endl;
        // The comparison turns round here, as a higher speed is better: against 100 MB/s raw, the
        // API needs at least 85.
        allOk &=
            bench::figure(QStringLiteral("api: exportAudit throughput, API / raw gRPC"),
                          bench::ratio(apiBest.mbPerSecond() / rawBest.mbPerSecond()),
                          QStringLiteral(">= 0.85"), apiBest.mbPerSecond() >= 0.85 * rawBest.mbPerSecond());
    } catch (const std::exception &e) {
        // A failed export is reported as a missed figure instead of ending the program, so the
        // event-loop figure below is still printed.
        out << "exportAudit could not run: " << e.what() << Qt::endl;
        allOk = bench::figure(QStringLiteral("api: exportAudit throughput, API / raw gRPC"),
                              QStringLiteral("failed"), QStringLiteral(">= 0.85"), false);
    }

    out << "longest gap between event-loop turns while the API ran: " << gaps.longestWallMs()
        << " ms wall clock, " << gaps.longestCpuMs()
        << " ms of UI-thread CPU time (load average when done: " << loadAverage() << ")" << Qt::endl;
    // Judged by the UI thread's CPU time. The wall-clock gap also grows when other processes hold
    // the processor, so it is printed with the load average but not held to the budget.
    allOk &=
        bench::figure(QStringLiteral("api: longest UI-thread busy stretch"), bench::ms(gaps.longestCpuMs()),
                      QStringLiteral("<= 4 ms"), gaps.longestCpuMs() <= 4.0);
    return allOk ? 0 : 1;
}
