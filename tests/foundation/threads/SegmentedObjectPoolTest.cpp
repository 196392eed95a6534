#include "foundation/threads/SegmentedObjectPool.h"

#include <bit>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct PoolWithBuffer {
    std::uint64_t buffer[5] = {};
    SegmentedObjectPool pool{8, buffer, sizeof buffer};
};

TEST(SegmentedObjectPool, PlacesElementsInDoublingBlocks) {
    PoolWithBuffer p;
    std::vector<std::byte*> elements;
    for (int i = 0; i < 40; ++i)
        elements.push_back(static_cast<std::byte*>(p.pool.Allocate()));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(elements[i], reinterpret_cast<std::byte*>(p.buffer) + 8 * i);
    // Block 1 holds elements 5 to 14 (80 bytes), block 2 elements 15 to 34 (160 bytes).
    for (int i = 6; i < 15; ++i)
        EXPECT_EQ(elements[i], elements[5] + 8 * (i - 5));
    for (int i = 16; i < 35; ++i)
        EXPECT_EQ(elements[i], elements[15] + 8 * (i - 15));
    EXPECT_TRUE(p.pool.HasBlock(3));
    EXPECT_FALSE(p.pool.HasBlock(4));
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(p.pool[i], elements[i]);
}

TEST(SegmentedObjectPool, ElementsKeepTheirValuesAsThePoolGrows) {
    PoolWithBuffer p;
    std::vector<std::uint64_t*> elements;
    for (std::uint64_t i = 0; i < 500; ++i) {
        elements.push_back(static_cast<std::uint64_t*>(p.pool.Allocate()));
        *elements.back() = i * 7;
    }
    for (std::uint64_t i = 0; i < 500; ++i)
        EXPECT_EQ(*elements[i], i * 7);
}

TEST(SegmentedObjectPool, ShrinkFreesTheBlocksWellAboveTheEnd) {
    PoolWithBuffer p;
    for (int i = 0; i < 40; ++i)
        p.pool.Allocate();
    p.pool.Shrink(37); // 3 left, all in block 0: block 1 stays for the next ones
    EXPECT_EQ(p.pool.Count(), 3u);
    EXPECT_TRUE(p.pool.HasBlock(1));
    EXPECT_FALSE(p.pool.HasBlock(2));
    EXPECT_FALSE(p.pool.HasBlock(3));
    p.pool.Shrink(3);
    EXPECT_FALSE(p.pool.HasBlock(1));
}

TEST(SegmentedObjectPool, ReleaseDropsOnlyTheNewest) {
    PoolWithBuffer p;
    void* first = p.pool.Allocate();
    void* second = p.pool.Allocate();
    ReleasePoolElement(first, p.pool);
    EXPECT_EQ(p.pool.Count(), 2u);
    ReleasePoolElement(second, p.pool);
    EXPECT_EQ(p.pool.Count(), 1u);
    EXPECT_EQ(p.pool.Allocate(), second);
}

TEST(SegmentedObjectPool, DestroyLastRunsDestructorsNewestFirst) {
    static std::vector<int> order;
    struct Tracked {
        int id;
        ~Tracked() { order.push_back(id); }
    };
    alignas(Tracked) std::byte buffer[4 * sizeof(Tracked)];
    SegmentedObjectPool pool(sizeof(Tracked), buffer, sizeof buffer);
    for (int i = 0; i < 6; ++i)
        new (pool.Allocate()) Tracked{i};
    order.clear();
    pool.DestroyLast<Tracked>(3);
    EXPECT_EQ(order, (std::vector<int>{5, 4, 3}));
    EXPECT_EQ(pool.Count(), 3u);
    pool.DestroyLast<Tracked>(3);
}

TEST(SegmentedObjectPool, BlockIndexIsTheHighestSetBit) {
    for (std::uint32_t value :
         {1u, 2u, 3u, 255u, 256u, 0x8000u, 0x1234567u, 0x80000000u, 0xFFFFFFFFu, 0x00FF0000u}) {
        EXPECT_EQ(SegmentedObjectPool::BlockIndex(value),
                  static_cast<unsigned>(std::bit_width(value) - 1))
            << value;
    }
    for (std::uint32_t bit = 0; bit < 32; ++bit)
        EXPECT_EQ(SegmentedObjectPool::BlockIndex((1u << bit) | 1u), bit);
}

} // namespace
