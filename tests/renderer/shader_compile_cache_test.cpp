/*
 * Tests the shader compile cache: a key builder that packs every compile input into one byte
 * string, and a cache whose Find runs the compile callback only for a key it does not hold. For a
 * held key, Find returns the stored blob instead, and its flag reports which of the two happened.
 * Failed compiles are not stored, and concurrent requests for one key share a single compile.
 */
#include "renderer/shader_compile_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace ge::renderer {
namespace {

using namespace std::string_literals;
using Blob = std::shared_ptr<std::string>;

TEST(ShaderCompileCache, KeyHoldsEveryInputInItsPlace) {
    const ShaderMacroText macros[] = {{"WIDESCREEN", "1"}, {"ENV", nullptr}, {nullptr, nullptr}};
    // The four strings are each followed by a NUL except the profile. The two numbers follow as
    // four bytes each, lowest first, so 0x8000 gives 00 80 00 00. Each macro then adds a NUL, its
    // name, a NUL and its value (a null value counts as empty), up to the entry with a null name.
    const std::string key = ShaderCacheKey("src", "name", "VSMain", "vs_5_0", 0x8000, 0x01020304, macros);
    EXPECT_EQ(key, "src\0name\0VSMain\0vs_5_0"s + "\x00\x80\x00\x00"s + "\x04\x03\x02\x01"s + "\0WIDESCREEN\0001"s +
                       "\0ENV\0"s);

    // Moving a byte from one field to the next gives another key.
    EXPECT_NE(ShaderCacheKey("ab", "c", "e", "p", 0, 0, nullptr), ShaderCacheKey("a", "bc", "e", "p", 0, 0, nullptr));
    // Each number has its own fixed four bytes, so swapping 1 and 0 between them changes the key.
    EXPECT_NE(ShaderCacheKey("s", "n", "e", "p", 1, 0, nullptr), ShaderCacheKey("s", "n", "e", "p", 0, 1, nullptr));
    const ShaderMacroText one[] = {{"A", "1"}, {nullptr, nullptr}};
    EXPECT_NE(ShaderCacheKey("s", "n", "e", "p", 0, 0, one), ShaderCacheKey("s", "n", "e", "p", 0, 0, nullptr));
    // A null name is packed the same as an empty one.
    EXPECT_EQ(ShaderCacheKey("s", nullptr, "e", "p", 0, 0, nullptr), ShaderCacheKey("s", "", "e", "p", 0, 0, nullptr));
}

TEST(ShaderCompileCache, CompilesEachKeyOnceAndKeepsNoFailure) {
    ShaderCompileCache<Blob> cache;
    int compiles = 0;
    const auto succeed = [&](Blob& blob) {
        ++compiles;
        blob = std::make_shared<std::string>("code" + std::to_string(compiles));
        return 0;
    };
    Blob first;
    bool cached = true;
    // cached starts true so the test sees Find clear it when it compiles.
    EXPECT_EQ(cache.Find("k", first, cached, succeed), 0);
    EXPECT_FALSE(cached);
    Blob second;
    EXPECT_EQ(cache.Find("k", second, cached, succeed), 0);
    EXPECT_TRUE(cached);
    EXPECT_EQ(second, first);  // the same blob, one more reference
    EXPECT_EQ(compiles, 1);

    // A failure stores nothing, and the next identical request compiles again.
    int failures = 0;
    const auto fail = [&](Blob& blob) {
        ++failures;
        blob = std::make_shared<std::string>("messages are not code");
        // A negative result is a failure, so the blob the callback set is not kept.
        return static_cast<std::int32_t>(0x80004005u);
    };
    Blob none;
    EXPECT_LT(cache.Find("bad", none, cached, fail), 0);
    EXPECT_LT(cache.Find("bad", none, cached, fail), 0);
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(cache.Size(), 1u);
}

TEST(ShaderCompileCache, ConcurrentRequestsWaitForTheOneCompile) {
    ShaderCompileCache<Blob> cache;
    std::atomic<int> compiles{0};
    const auto slow = [&](Blob& blob) {
        ++compiles;
        // The pause keeps the first compile running while the other thread asks for the same key.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        blob = std::make_shared<std::string>("code");
        return 0;
    };
    Blob a;
    Blob b;
    bool cached_a = false;
    bool cached_b = false;
    std::thread other([&] { cache.Find("k", a, cached_a, slow); });
    cache.Find("k", b, cached_b, slow);
    other.join();
    EXPECT_EQ(compiles.load(), 1);
    EXPECT_EQ(a, b);
    // Exactly one caller compiled and the other got the cached blob, but which thread wins is not
    // fixed.
    EXPECT_NE(cached_a, cached_b);
}

}  // namespace
}  // namespace ge::renderer
