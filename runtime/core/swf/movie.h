// A loaded movie: header, file attributes, the dictionary of definitions and
// the root timeline. Definitions refer to the movie's decompressed bytes
// (actions, ABC blocks, sound data), so the movie outlives everything made
// from it.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "swf/container.h"
#include "swf/definitions.h"

namespace brelvin::swf {

struct FileAttributes {
  bool present = false;
  bool use_direct_blit = false, use_gpu = false, has_metadata = false, actionscript3 = false,
       use_network = false;
};

struct ExportEntry {
  uint16_t id = 0;
  std::string name;
};

struct ImportEntry {
  std::string url;
  uint16_t id = 0;
  std::string name;
};

class Movie {
 public:
  Container container;
  FileAttributes attributes;
  Rgba background{255, 255, 255, 255};
  std::string metadata;
  Timeline timeline;
  // The address it was loaded from; empty for the movie a player was made with.
  std::string url;
  std::map<uint16_t, std::shared_ptr<const Definition>> dictionary;
  std::vector<ExportEntry> exports;
  std::vector<ImportEntry> imports;
  std::map<uint16_t, std::string> symbol_classes;  // also left in their frames' tags, in order
  ByteSpan jpeg_tables;
  // Problems that did not stop the movie (a bad definition, a cut-off tail).
  std::vector<std::string> warnings;

  const Header& header() const { return container.header; }
  bool is_as3() const { return attributes.actionscript3; }
  const Definition* find(uint16_t id) const {
    auto it = dictionary.find(id);
    return it == dictionary.end() ? nullptr : it->second.get();
  }
  // The id exported under name, or 0.
  uint16_t exported_id(std::string_view name) const;
};

// Definitions beyond this many are ignored (a warning is recorded).
constexpr size_t kMaxDefinitions = 65536;

Result<std::shared_ptr<Movie>> load_movie(ByteSpan file);

}  // namespace brelvin::swf
