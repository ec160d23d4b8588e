/*
 * Checks lookup and decompression against a small fixture table. Entries come back as references
 * into the catalogue, so the damage cases can borrow a good entry's key and data and change a
 * single field.
 */
#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <string>

const vantreo::catalogue::Table& fixture_table();

namespace {

using namespace vantreo::catalogue;

TEST(Catalogue, FindsEveryKeyAndNothingElse) {
  const Catalogue catalogue(fixture_table());
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    const Entry& entry = catalogue.at(i);
    // Comparing addresses proves that find returns the very record at(i) gives, not merely an
    // equal one.
    EXPECT_EQ(catalogue.find(std::string_view(entry.key, entry.key_size)), &entry);
  }
  // Near misses: prefixes, a missing slash, a trailing slash, the empty key.
  for (const char* absent : {"", "/", "index.html", "/index.htm", "/a.cs", "/a.css/", "/sub"}) {
    EXPECT_EQ(catalogue.find(absent), nullptr) << absent;
  }
}

TEST(Catalogue, DamagedBlocksAreErrorsNotCrashes) {
  const Catalogue catalogue(fixture_table());
  const Entry& good = *catalogue.find("/docs.html");
  const unsigned char garbage[] = {0xff, 0x00, 0x13, 0x37, 0x42};
  const Entry cases[] = {
      {good.key, good.key_size, garbage, sizeof garbage, good.file_size},
      {good.key, good.key_size, good.data, good.data_size / 2, good.file_size},  // cut short
      {good.key, good.key_size, good.data, good.data_size, good.file_size - 1},  // longer than recorded
      {good.key, good.key_size, good.data, good.data_size, good.file_size + 7},  // shorter than recorded
      {good.key, good.key_size, good.data, 0, good.file_size},
  };
  // Whatever the damage, the result carries no partial bytes and the same message naming the key.
  for (const Entry& damaged : cases) {
    const Decompressed out = Catalogue::decompress(damaged);
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.bytes.empty());
    EXPECT_EQ(out.error, "catalogue entry /docs.html is damaged");
  }
  // The good entry still unpacks, so the failures above come from the changed fields.
  const Decompressed fine = Catalogue::decompress(good);
  ASSERT_TRUE(fine.ok);
  EXPECT_EQ(std::string(fine.bytes.begin(), fine.bytes.end()), "<!doctype html><title>docs</title>\n");
}

}  // namespace
