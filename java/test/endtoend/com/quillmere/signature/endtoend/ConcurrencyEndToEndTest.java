package com.quillmere.signature.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.quillmere.signature.Hash;
import com.quillmere.signature.Key;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import org.junit.jupiter.api.Test;

/** Many Java threads using peers at once, their own and shared ones. */
class ConcurrencyEndToEndTest {
    private static final int THREADS = 16;

    @Test
    void threadsCreatingHashingAndClosingAtOnceAllGetTheirOwnDigests() throws Exception {
        ExecutorService pool = Executors.newFixedThreadPool(THREADS);
        try {
            CountDownLatch start = new CountDownLatch(THREADS);
            List<Future<Integer>> results = new ArrayList<>();
            for (int t = 0; t < THREADS; t++) {
                final int thread = t;
                results.add(pool.submit(() -> {
                    start.countDown();
                    start.await();
                    int checked = 0;
                    for (int round = 0; round < 50; round++) {
                        String text = "thread " + thread + " round " + round;
                        try (Hash hash = new Hash(); Key key = new Key()) {
                            key.set(Key._sha1());
                            hash.type(Hash._sha1());
                            hash.add(text);
                            assertEquals(Digests.rendered(Digests.digest("SHA-1", text.getBytes(StandardCharsets.UTF_8))),
                                    hash.hash());
                            assertEquals(Key._sha1(), key.type());
                            checked++;
                        }
                    }
                    return checked;
                }));
            }
            for (Future<Integer> result : results) {
                assertEquals(50, result.get());
            }
        } finally {
            pool.shutdownNow();
        }
    }

    @Test
    void oneHashSharedByManyThreadsCollectsEveryValue() throws Exception {
        try (Hash shared = new Hash()) {
            shared.type(Hash._none());
            ExecutorService pool = Executors.newFixedThreadPool(THREADS);
            try {
                List<Future<?>> done = new ArrayList<>();
                for (int t = 0; t < THREADS; t++) {
                    done.add(pool.submit(() -> {
                        for (int i = 0; i < 100; i++) {
                            shared.add((byte) 1);  // four bytes each
                            shared.type();
                        }
                        return null;
                    }));
                }
                for (Future<?> f : done) {
                    f.get();
                }
            } finally {
                pool.shutdownNow();
            }
            // Every add reached the peer: the digest of type none is all the data.
            assertEquals("1000".repeat(THREADS * 100), shared.hash());
        }
    }
}
