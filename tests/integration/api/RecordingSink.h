#pragma once

#include <QList>

#include "api/UpdateSignalSink.h"

namespace quorvel::test {

// Stands in for the updater: registered while it exists, keeps every note.
class RecordingSink final : public api::UpdateSignalSink {
public:
    RecordingSink() { api::registerUpdateSignalSink(this); }
    ~RecordingSink() override { api::registerUpdateSignalSink(nullptr); }
    void noteSignals(const api::ServerSignals &received) override { notes.append(received); }

    QList<api::ServerSignals> notes;
};

} // namespace quorvel::test
