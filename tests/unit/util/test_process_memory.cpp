#include <QtTest>

#include <cstdlib>

#include "util/ProcessMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_OWN_ALLOCATOR 1 // the sanitizer's, which neither takes the setting nor reports
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_OWN_ALLOCATOR 1
#endif
#endif

class ProcessMemoryTest : public QObject {
    Q_OBJECT

private slots:
    void largeBlocksComeFromTheKeptHeap()
    {
#if defined(QUORVEL_OWN_ALLOCATOR)
        QSKIP("the sanitizer's allocator is in use");
#elif defined(__GLIBC__)
        quorvel::keepFreedMemory();
        const auto mapped = mallinfo2().hblkhd;
        // Without the setting, a block this size is mapped afresh and handed back when freed.
        void *block = std::malloc(4 * 1024 * 1024);
        QVERIFY(block);
        QCOMPARE(mallinfo2().hblkhd, mapped);
        std::free(block);
        QVERIFY(mallinfo2().fordblks >= 4u * 1024 * 1024); // kept, not handed back
#else
        QSKIP("the allocator keeps freed memory by itself");
#endif
    }
};

QTEST_GUILESS_MAIN(ProcessMemoryTest)
#include "test_process_memory.moc"
