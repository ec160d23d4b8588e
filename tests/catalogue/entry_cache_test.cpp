/*
 * Checks which decoded files stay in memory, by watching the counts of decompressions and held
 * bytes as files are requested. Each cache is built from a total capacity and a second size that
 * keeps smaller files out; 0 there lets in even the 35-byte fixtures. Files are handed out as
 * shared bytes, so comparing two pointers shows whether a block was reused or decoded afresh.
 */
#include "catalogue/entry_cache.h"

#include <gtest/gtest.h>

#include <string>

#include "catalogue/request.h"

const vantreo::catalogue::Table& fixture_table();
const vantreo::catalogue::Table& big_table();

namespace {

using namespace vantreo::catalogue;

std::string text(const SharedBytes& bytes) { return std::string(bytes->begin(), bytes->end()); }

TEST(EntryCache, ALargeEntryIsDecodedOnceAndSmallOnesEveryTime) {
  const Catalogue catalogue(big_table());
  const Entry& big = *catalogue.find("/big.bin");
  const Entry& small = *catalogue.find("/small.txt");
  EntryCache cache(std::size_t{8} << 20, std::size_t{1} << 20);
  std::string error;
  const SharedBytes first = cache.file(big, error);
  const SharedBytes again = cache.file(big, error);
  ASSERT_TRUE(first);
  // Equal pointers, not just equal contents: the second call returns the same block.
  EXPECT_EQ(again, first);
  EXPECT_EQ(*first, Catalogue::decompress(big).bytes);
  EXPECT_EQ(cache.decompressions(), 1u);

  EXPECT_EQ(text(cache.file(small, error)), "small");
  EXPECT_EQ(text(cache.file(small, error)), "small");
  // One decompression for the big file and one for each of the two requests for the small one.
  EXPECT_EQ(cache.decompressions(), 3u);
  EXPECT_EQ(cache.held_bytes(), big.file_size);

  // Through the request path, as the page server and the host serve it.
  const Response served = respond(catalogue, cache, "vantreo://app/big.bin", kPageOrigin);
  ASSERT_TRUE(served.ok);
  EXPECT_EQ(served.body, first);
  EXPECT_EQ(cache.decompressions(), 3u);
}

TEST(EntryCache, LeastRecentlyUsedGoesFirstAndAHeldFileOutlivesIt) {
  const Catalogue catalogue(fixture_table());
  const Entry& docs = *catalogue.find("/docs.html");    // 35 bytes
  const Entry& index = *catalogue.find("/index.html");  // 35 bytes
  const Entry& sub = *catalogue.find("/sub/index.html");  // 34 bytes
  // Room for 35 + 35 = 70 bytes. Adding sub would need 104, and dropping one 35-byte file brings
  // that down to 69.
  EntryCache cache(docs.file_size + index.file_size, 0);
  std::string error;
  cache.file(docs, error);
  const SharedBytes held = cache.file(index, error);
  // This second use makes index the older of the two; without it docs would be the one to go.
  cache.file(docs, error);
  cache.file(sub, error);  // no room for three: index, the least recently used, goes
  EXPECT_EQ(cache.decompressions(), 3u);
  EXPECT_EQ(cache.held_bytes(), docs.file_size + sub.file_size);
  // The caller's pointer keeps the bytes alive after the cache has let go of them.
  EXPECT_EQ(text(held), "<!doctype html><title>home</title>\n");

  cache.file(docs, error);
  EXPECT_EQ(cache.decompressions(), 3u);
  cache.file(index, error);
  EXPECT_EQ(cache.decompressions(), 4u);

  // Identical files share one block, so one of them is kept for both.
  EXPECT_EQ(text(cache.file(*catalogue.find("/a.css"), error)), "body{}\n");
  EXPECT_EQ(text(cache.file(*catalogue.find("/b.css"), error)), "body{}\n");
  // The count was 4: a.css adds one and b.css adds none.
  EXPECT_EQ(cache.decompressions(), 5u);
}

TEST(EntryCache, NeitherAFileLargerThanTheCacheNorADamagedBlockIsKept) {
  const Catalogue catalogue(fixture_table());
  const Entry& docs = *catalogue.find("/docs.html");
  const unsigned char garbage[] = {0xff, 0x00, 0x13, 0x37, 0x42};
  // Key and size are those of the real entry, so only the decoding itself can fail.
  const Entry damaged{docs.key, docs.key_size, garbage, sizeof garbage, docs.file_size};
  // One byte less than the file needs.
  EntryCache cache(docs.file_size - 1, 0);
  std::string error;
  EXPECT_EQ(text(cache.file(docs, error)), text(cache.file(docs, error)));
  EXPECT_EQ(cache.decompressions(), 2u);
  EntryCache roomy(1 << 10, 0);
  // The second attempt decodes again, so a failure is not remembered either.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(roomy.file(damaged, error), nullptr);
    EXPECT_EQ(error, "catalogue entry /docs.html is damaged");
  }
  EXPECT_EQ(roomy.decompressions(), 2u);
  EXPECT_EQ(roomy.held_bytes(), 0u);
}

}  // namespace
