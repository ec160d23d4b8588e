// Build-time generator of the asset catalogue: compresses every page file
// named by the manifest with Brotli (quality 11), stores identical files once,
// and writes a C++ source holding the blocks as constant data and the hash
// table of the keys, so the program indexes nothing when it runs.
//
//   catalogue-gen --manifest web/pages.json --pages build/pages
//                 --out catalogue_data.cpp --function NAME [--cache DIR]
#include <brotli/encode.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/catalogue.h"

namespace fs = std::filesystem;
using vantreo::catalogue::fnv1a_64;

namespace {

struct Options {
  fs::path manifest, pages, out, cache;
  std::string function;
};

struct Block {
  std::string file;        // the page file's bytes
  std::string compressed;  // its Brotli stream
};

bool read_file(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  out = buffer.str();
  return static_cast<bool>(in) || in.eof();
}

bool write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

std::string hex64(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// Quality 11 over several megabytes takes a while, so an unchanged file
// reuses the stream compressed for it last time.
bool compress(const std::string& file, const fs::path& cache, std::string& out) {
  fs::path cached;
  if (!cache.empty()) {
    cached = cache / (hex64(fnv1a_64(file)) + "-" + std::to_string(file.size()) + ".br");
    if (read_file(cached, out)) return true;
  }
  std::size_t size = BrotliEncoderMaxCompressedSize(file.size());
  if (size == 0) size = file.size() + 1024;
  out.resize(size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, file.size(),
                             reinterpret_cast<const std::uint8_t*>(file.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    return false;
  }
  out.resize(size);
  if (!cached.empty()) {
    fs::create_directories(cache);
    write_file(cached, out);
  }
  return true;
}

// Octal escapes keep the literal unambiguous whatever byte follows.
void write_literal(std::ostream& out, const std::string& bytes) {
  std::size_t column = 0;
  out << "\"";
  for (unsigned char c : bytes) {
    if (column >= 100) {
      out << "\"\n    \"";
      column = 0;
    }
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out << static_cast<char>(c);
      column += 1;
    } else {
      out << '\\' << static_cast<char>('0' + (c >> 6)) << static_cast<char>('0' + ((c >> 3) & 7))
          << static_cast<char>('0' + (c & 7));
      column += 4;
    }
  }
  out << "\"";
}

bool parse_args(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const char* value = argv[i + 1];
    if (flag == "--manifest") options.manifest = value;
    else if (flag == "--pages") options.pages = value;
    else if (flag == "--out") options.out = value;
    else if (flag == "--cache") options.cache = value;
    else if (flag == "--function") options.function = value;
    else return false;
  }
  return !options.manifest.empty() && !options.pages.empty() && !options.out.empty() &&
         !options.function.empty();
}

std::vector<std::string> manifest_keys(const fs::path& manifest, std::string& error) {
  std::string text;
  if (!read_file(manifest, text)) {
    error = "cannot read " + manifest.string();
    return {};
  }
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.contains("entries")) {
    error = manifest.string() + " is not a page manifest";
    return {};
  }
  std::vector<std::string> keys;
  for (const auto& entry : doc["entries"]) keys.push_back(entry.at("key").get<std::string>());
  return keys;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_args(argc, argv, options)) {
    std::cerr << "usage: catalogue-gen --manifest FILE --pages DIR --out FILE --function NAME [--cache DIR]\n";
    return 2;
  }
  std::string error;
  const std::vector<std::string> keys = manifest_keys(options.manifest, error);
  if (!error.empty()) {
    std::cerr << "catalogue-gen: " << error << "\n";
    return 1;
  }

  // One block per distinct file content; keys point at their block.
  std::vector<Block> blocks;
  std::map<std::string, std::size_t> block_of_content;
  std::vector<std::size_t> block_of_key;
  for (const std::string& key : keys) {
    std::string file;
    if (key.empty() || key[0] != '/' || !read_file(options.pages / key.substr(1), file)) {
      std::cerr << "catalogue-gen: page file missing for key " << key << "\n";
      return 1;
    }
    auto [it, added] = block_of_content.emplace(file, blocks.size());
    if (added) blocks.push_back(Block{std::move(file), {}});
    block_of_key.push_back(it->second);
  }

  std::vector<std::thread> workers;
  std::vector<char> failed(blocks.size(), 0);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    workers.emplace_back([&, i] { failed[i] = !compress(blocks[i].file, options.cache, blocks[i].compressed); });
  }
  for (auto& worker : workers) worker.join();
  for (char f : failed) {
    if (f) {
      std::cerr << "catalogue-gen: Brotli compression failed\n";
      return 1;
    }
  }

  std::size_t slot_count = 1;
  while (slot_count < keys.size() * 2) slot_count <<= 1;
  std::vector<int> slots(slot_count, -1);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::size_t slot = fnv1a_64(keys[i]) & (slot_count - 1);
    while (slots[slot] >= 0) slot = (slot + 1) & (slot_count - 1);
    slots[slot] = static_cast<int>(i);
  }

  std::ostringstream out;
  out << "// Generated by catalogue-gen from the built page tree. Do not edit.\n"
      << "#include \"catalogue/catalogue.h\"\n\nnamespace {\n\n";
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    out << "const unsigned char block" << b << "[] =\n    ";
    write_literal(out, blocks[b].compressed);
    out << ";\n\n";
  }
  out << "const vantreo::catalogue::Entry entries[] = {\n";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const Block& block = blocks[block_of_key[i]];
    out << "    {";
    write_literal(out, keys[i]);
    out << ", " << keys[i].size() << ", block" << block_of_key[i] << ", "
        << block.compressed.size() << ", " << block.file.size() << "},\n";
  }
  out << "};\n\nconst std::int32_t slots[] = {";
  for (std::size_t s = 0; s < slot_count; ++s) out << (s % 16 ? " " : "\n    ") << slots[s] << ",";
  out << "\n};\n\n}  // namespace\n\n"
      << "const vantreo::catalogue::Table& " << options.function << "() {\n"
      << "  static constexpr vantreo::catalogue::Table table{entries, " << keys.size() << ", slots, "
      << slot_count << "};\n  return table;\n}\n";

  // Write only on change, so the compile that follows is skipped when nothing moved.
  std::string previous;
  if (!read_file(options.out, previous) || previous != out.str()) {
    fs::create_directories(options.out.parent_path());
    if (!write_file(options.out, out.str())) {
      std::cerr << "catalogue-gen: cannot write " << options.out << "\n";
      return 1;
    }
  }
  return 0;
}
