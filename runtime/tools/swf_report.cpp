// swf-report FOLDER [--frames N] [--pictures DIR]: runs every SWF in FOLDER
// for N frames (300 unless given) and prints one line per file — version,
// script kind, frames run, script errors, what the movie used that is not
// supported yet — then a summary. With --pictures, each movie's last frame
// is written there as NAME.png. Exit status: 2 when FOLDER cannot be read,
// 1 when a movie failed to load, else 0.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "player/player.h"
#include "png_writer.h"

using namespace brelvin;

namespace {

// Marks a message about an unsupported feature. sort_messages looks for it anywhere in a line and
// keeps what follows as the feature's name.
constexpr std::string_view kMissing = "not supported yet: ";

// What one movie's run produced, filled by run and read by print_line and print_summary. A failure
// with version still 0 means the movie never loaded; a failure with a version means it loaded but
// a script block was refused.
struct Outcome {
  std::string name;
  std::string failure;  // why it did not load; empty when it ran
  int version = 0;
  const char* script = "";
  long frames = 0;
  size_t errors = 0;
  bool stopped = false;
  std::string first_error;  // the first message that is not about something missing
  // A set, so a feature reported on every frame still counts once for the movie.
  std::set<std::string> missing;
};

// The movie's warnings and errors: what is missing, and the real errors.
void sort_messages(Player& p, Outcome& o) {
  for (const std::string& line : p.take_errors()) {
    size_t at = line.find(kMissing);
    if (at != std::string::npos) o.missing.insert(line.substr(at + kMissing.size()));
    else if (o.first_error.empty()) o.first_error = line;
  }
  // Trace lines are taken and dropped, as the report shows none of them.
  p.take_trace();
}

// Loads one movie, plays it and gathers its messages. A read or load failure returns early,
// leaving the fields after failure at their defaults.
Outcome run(const std::filesystem::path& file, long frames, const std::string& pictures) {
  Outcome o;
  o.name = file.filename().string();
  std::vector<uint8_t> bytes;
  if (!tools::read_file(file.string(), bytes, o.failure)) return o;
  auto created = Player::create({bytes.data(), bytes.size()}, {});
  if (!created.ok()) {
    o.failure = created.error();
    return o;
  }
  Player& p = *created.value();
  o.version = p.movie().header().version;
  o.script = p.movie().is_as3() ? "AS3" : "AS1/2";
  // Collects what loading alone reported before the first frame; the loop then does the same after
  // each frame.
  sort_messages(p, o);
  // o.frames is the loop counter itself, so it holds the frames really run, fewer than asked for
  // when a script block is refused.
  for (; o.frames < frames && !p.scripts_refused(); ++o.frames) {
    p.run_frame();
    sort_messages(p, o);
  }
  o.errors = p.script_errors();
  o.stopped = p.status().scripts_stopped;
  // Set after version, so print_line still shows the full figures, while the summary counts the
  // movie as not loaded and the exit status becomes 1.
  if (p.scripts_refused()) o.failure = "a script block was refused" + (o.first_error.empty() ? "" : ": " + o.first_error);
  if (!pictures.empty()) {
    p.render();
    std::string error;
    std::string out = pictures + "/" + file.stem().string() + ".png";
    // A picture that cannot be written is only reported; it does not make the movie a failure.
    if (!tools::write_png(out, p.pixels(), p.viewport_width(), p.viewport_height(), error))
      std::fprintf(stderr, "swf-report: %s\n", error.c_str());
  }
  return o;
}

std::string joined(const std::set<std::string>& items) {
  std::string s;
  for (const std::string& i : items) s += (s.empty() ? "" : ", ") + i;
  return s;
}

void print_line(const Outcome& o) {
  if (!o.failure.empty() && o.version == 0) {
    std::printf("%s: not loaded: %s\n", o.name.c_str(), o.failure.c_str());
    return;
  }
  std::printf("%s: SWF %d, %s, %ld frames, %zu script errors%s", o.name.c_str(), o.version, o.script, o.frames,
              o.errors, o.stopped ? ", scripts stopped" : "");
  if (!o.failure.empty()) std::printf(", %s", o.failure.c_str());
  else if (!o.first_error.empty()) std::printf(", first message: %s", o.first_error.c_str());
  if (!o.missing.empty()) std::printf("; missing: %s", joined(o.missing).c_str());
  std::printf("\n");
}

void print_summary(const std::vector<Outcome>& all) {
  size_t loaded = 0, clean = 0, with_errors = 0, stopped = 0, with_missing = 0;
  std::map<std::string, int> missing;
  for (const Outcome& o : all) {
    // The bools add as 0 or 1. A movie whose scripts were stopped without an error is loaded but
    // neither clean nor with_errors, so those two need not add up to loaded. The stopped and
    // missing counts include movies that failed.
    bool ran = o.failure.empty();
    loaded += ran;
    clean += ran && o.errors == 0 && !o.stopped;
    with_errors += ran && o.errors > 0;
    stopped += o.stopped;
    with_missing += !o.missing.empty();
    for (const std::string& m : o.missing) ++missing[m];
  }
  std::printf("\n%-28s %zu\n%-28s %zu\n%-28s %zu\n%-28s %zu\n%-28s %zu\n%-28s %zu\n", "movies", all.size(), "loaded",
              loaded, "ran without script errors", clean, "had script errors", with_errors, "scripts stopped", stopped,
              "used what is missing", with_missing);
  if (missing.empty()) return;
  std::vector<std::pair<std::string, int>> ranked(missing.begin(), missing.end());
  // The map hands over its entries by name, and the stable sort keeps that order among equal
  // counts: a 2, b 5, c 2 becomes b, a, c.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::printf("\nmissing, by movies using it:\n");
  for (const auto& [what, count] : ranked) std::printf("%5d  %s\n", count, what.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder, pictures;
  long frames = 300;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--frames" && i + 1 < argc) {
      char* end = nullptr;
      frames = std::strtol(argv[++i], &end, 10);
      // *end is not zero when text trails the number, so "12x" is refused; an empty value parses
      // as 0 and fails the second test.
      if (*end || frames < 1) {
        std::fprintf(stderr, "swf-report: --frames takes a positive count, not %s\n", argv[i]);
        return 2;
      }
    } else if (a == "--pictures" && i + 1 < argc) {
      pictures = argv[++i];
    } else if (folder.empty() && a[0] != '-') {
      folder = a;
    } else {
      std::fprintf(stderr, "swf-report: unexpected argument %s\n", a.c_str());
      return 2;
    }
  }
  if (folder.empty()) {
    std::fprintf(stderr, "usage: swf-report FOLDER [--frames N] [--pictures DIR]\n");
    return 2;
  }
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    std::string ext = e.path().extension().string();
    // The parameter is unsigned char because tolower is undefined for negative values other than
    // EOF, which a plain char may hold.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".swf" && e.is_regular_file()) files.push_back(e.path());
  }
  // A folder that cannot be opened gives an empty iteration and sets ec, so the check can wait
  // until after the loop.
  if (ec) {
    std::fprintf(stderr, "swf-report: cannot read %s: %s\n", folder.c_str(), ec.message().c_str());
    return 2;
  }
  // ec is not looked at here; if the folder cannot be made, write_png's error for each picture
  // shows it.
  if (!pictures.empty()) std::filesystem::create_directories(pictures, ec);
  // Directory order is unspecified; sorting makes reports comparable between runs.
  std::sort(files.begin(), files.end());
  std::vector<Outcome> all;
  bool failed = false;
  for (const auto& f : files) {
    all.push_back(run(f, frames, pictures));
    print_line(all.back());
    // Pushes the line out before the next movie starts, so finished results survive if a later one
    // ends the process.
    std::fflush(stdout);
    failed |= !all.back().failure.empty();
  }
  print_summary(all);
  return failed ? 1 : 0;
}
