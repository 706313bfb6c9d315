#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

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

    // What one thread freed is what the next thread's answer is made of: kept memory does
    // not pile up once per thread.
    void memoryFreedOnOneThreadServesTheNext()
    {
#if defined(QUORVEL_OWN_ALLOCATOR)
        QSKIP("the sanitizer's allocator is in use");
#elif defined(__GLIBC__)
        quorvel::keepFreedMemory();
        constexpr int blocks = 100;
        constexpr std::size_t blockSize = 64 * 1024; // an answer's pieces: 6.4 MB in all
        const auto heldBefore = mallinfo2().arena;
        // The threads take turns but all live to the end, as gRPC's do (a thread that has
        // ended hands its heap on). Each keeps one small block, allocated after the answer,
        // so that the freed answer stays inside the heap instead of at its end.
        std::atomic<int> turn = 0;
        std::vector<void *> kept(4, nullptr);
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back([&turn, &kept, i] {
                while (turn.load() != i)
                    std::this_thread::yield();
                std::vector<char *> answer;
                for (int b = 0; b < blocks; ++b) {
                    answer.push_back(static_cast<char *>(std::malloc(blockSize)));
                    std::memset(answer.back(), 1, blockSize);
                }
                kept[i] = std::malloc(2048);
                for (char *block : answer)
                    std::free(block);
                ++turn;
                while (turn.load() != 4)
                    std::this_thread::yield();
            });
        }
        for (auto &thread : threads)
            thread.join();
        const auto grown = mallinfo2().arena - heldBefore;
        for (void *block : kept)
            std::free(block);
        // About one answer's worth, not four.
        QVERIFY2(grown < 2 * blocks * blockSize, qPrintable(QString::number(grown)));
#else
        QSKIP("the allocator keeps freed memory by itself");
#endif
    }
};

QTEST_GUILESS_MAIN(ProcessMemoryTest)
#include "test_process_memory.moc"
