// The catalogue compiled into the program: every page file present, stored in
// read-only data, and only the requested entry touched when one is served.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/entry_cache.h"
#include "catalogue/request.h"

const vantreo::catalogue::Table& big_table();

namespace {

using namespace vantreo::catalogue;

// Covers start up to but not including end. perms is the four-character form, such as "r--p".
struct Mapping {
  std::uintptr_t start, end;
  std::string perms;
  long rss_kib = 0;
};

// The mappings of this process, with their resident size from smaps.
std::vector<Mapping> read_smaps() {
  std::ifstream in("/proc/self/smaps");
  std::vector<Mapping> maps;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string range, perms;
    fields >> range >> perms;
    const std::size_t dash = range.find('-');
    // A mapping's header line starts with a range such as 7f00-7f10 followed by four permission
    // characters. The detail lines start with a name and a colon, which the last test rules out.
    if (dash != std::string::npos && perms.size() == 4 && range.find(':') == std::string::npos) {
      maps.push_back({std::stoull(range.substr(0, dash), nullptr, 16), std::stoull(range.substr(dash + 1), nullptr, 16),
                      perms});
    } else if (line.rfind("Rss:", 0) == 0 && !maps.empty()) {
      // Detail lines follow their header, so the figure belongs to the mapping added last. stol
      // skips the padding and stops at the unit.
      maps.back().rss_kib = std::stol(line.substr(4));
    }
  }
  return maps;
}

// The result points into maps, so it is valid only while that vector lives; null means that no
// mapping holds the address.
const Mapping* mapping_of(const std::vector<Mapping>& maps, const void* address) {
  const auto a = reinterpret_cast<std::uintptr_t>(address);
  for (const Mapping& m : maps) {
    if (a >= m.start && a < m.end) return &m;
  }
  return nullptr;
}

std::vector<std::string> manifest_keys() {
  std::ifstream in(VANTREO_PAGES_MANIFEST);
  const nlohmann::json doc = nlohmann::json::parse(in);
  std::vector<std::string> keys;
  for (const auto& entry : doc["entries"]) keys.push_back(entry["key"]);
  return keys;
}

TEST(CompiledCatalogue, HoldsEveryPageFileOfTheManifest) {
  const Catalogue& catalogue = compiled();
  const std::vector<std::string> keys = manifest_keys();
  // Equal sizes, together with every manifest key being found below, leave no room for entries the
  // manifest does not list, provided its keys are distinct.
  EXPECT_EQ(catalogue.size(), keys.size());
  for (const std::string& key : keys) {
    const Entry* entry = catalogue.find(key);
    ASSERT_NE(entry, nullptr) << key;
    EXPECT_TRUE(Catalogue::decompress(*entry).ok) << key;
  }
  // Compares pointers, not contents: both keys must share one stored block.
  EXPECT_EQ(catalogue.find("/vorureduvi.css")->data, catalogue.find("/assets/player-BJl-jBHi.css")->data);
}

// What the page server and the host send: each file as decoded, and the
// largest, asked for again, not decoded again.
TEST(CompiledCatalogue, ServedThroughItsCacheEachFileIsTheDecodedOne) {
  const Catalogue& catalogue = compiled();
  EntryCache& cache = compiled_cache();
  const Entry* largest = &catalogue.at(0);
  for (const std::string& key : manifest_keys()) {
    const Entry& entry = *catalogue.find(key);
    // Picks by decoded size, not stored size, since the decoded bytes are what the cache has to
    // hold.
    if (entry.file_size > largest->file_size) largest = &entry;
    const Response r = respond(catalogue, cache, "vantreo://app" + key, kPageOrigin);
    ASSERT_TRUE(r.ok) << key;
    EXPECT_EQ(*r.body, Catalogue::decompress(entry).bytes) << key;
  }
  const std::string address = "vantreo://app" + std::string(largest->key, largest->key_size);
  const SharedBytes first = respond(catalogue, cache, address, kPageOrigin).body;
  // Read after the first request, so it does not matter whether that one had to decode; only the
  // repeat must leave the count alone.
  const std::size_t decoded = cache.decompressions();
  EXPECT_EQ(respond(catalogue, cache, address, kPageOrigin).body, first);
  EXPECT_EQ(cache.decompressions(), decoded) << largest->key << " was decoded again";
}

TEST(CompiledCatalogue, BlocksLiveInReadOnlyData) {
  const Catalogue& catalogue = compiled();
  const std::vector<Mapping> maps = read_smaps();
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    const Entry& entry = catalogue.at(i);
    const Mapping* m = mapping_of(maps, entry.data);
    ASSERT_NE(m, nullptr) << entry.key;
    // The second permission character is the write flag.
    EXPECT_EQ(m->perms[1], '-') << entry.key << " is in writable memory (" << m->perms << ")";
    // The last byte must fall in the same mapping as the first, otherwise the check above would
    // cover only part of the block.
    EXPECT_EQ(mapping_of(maps, entry.data + entry.data_size - 1), m) << entry.key;
  }
}

// Pages of read-only data count as resident only once touched, so the
// largest block must stay mostly out of the process while a small one is served.
void expect_largest_block_untouched(const Catalogue& catalogue) {
  // Chosen by stored size, because it is the compressed blocks whose pages are being measured.
  const Entry* smallest = &catalogue.at(0);
  const Entry* largest = &catalogue.at(0);
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    const Entry& e = catalogue.at(i);
    if (e.data_size < smallest->data_size) smallest = &e;
    if (e.data_size > largest->data_size) largest = &e;
  }
  // A cache of its own, so that nothing decoded by an earlier test can answer the request without
  // reading the block.
  EntryCache cache(std::size_t{64} << 20, std::size_t{256} << 10);
  // The first lookup touches the key table and slots; take that out of the figure.
  (void)respond(catalogue, cache, "vantreo://app/not-a-key", kPageOrigin);
  // smaps gives one figure for a whole mapping, so this counts whatever else shares it with the
  // largest block, including pages touched earlier in the process. The difference between the two
  // readings is what serving the small entry added.
  const long before = mapping_of(read_smaps(), largest->data)->rss_kib;
  const Response r = respond(catalogue, cache, std::string("vantreo://app") + smallest->key, kPageOrigin);
  ASSERT_TRUE(r.ok);
  const long after = mapping_of(read_smaps(), largest->data)->rss_kib;
  const long largest_kib = static_cast<long>(largest->data_size / 1024);
  // The kernel may bring in neighbouring pages along with the one touched, so growth is held under
  // 256 KiB rather than to the exact size of the small block.
  EXPECT_LT(after - before, 256) << "serving " << smallest->key << " made " << (after - before)
                                 << " KiB of the catalogue resident";
  // With a small block, the other data in the mapping could by itself exceed half the block's
  // size, so the last check is left out. The growth check above has already run.
  if (largest_kib < 1024) GTEST_SKIP() << "largest block is only " << largest_kib << " KiB";
  // If the whole mapping has less than half the block's size resident, at least half the block is
  // not in memory: for a 4096 KiB block the limit is 2048 KiB.
  EXPECT_LT(after, largest_kib / 2) << "the largest block (" << largest->key << ") is resident";
}

}  // namespace

TEST(CompiledCatalogue, ServingOneEntryLeavesTheOthersUntouched) { expect_largest_block_untouched(compiled()); }

// Repeats the measurement on a separate table, so it does not depend only on the sizes of the
// compiled page files.
TEST(FixtureCatalogue, ServingOneEntryLeavesALargeBlockUntouched) {
  static const Catalogue big(big_table());
  expect_largest_block_untouched(big);
}
