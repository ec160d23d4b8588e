/*
 * Runs the file and folder commands against a real file system and compares their results down to
 * the exact error text. Tests build a throwaway home folder, call a command with a path inside it,
 * then check both the returned Result and what is left on disk. Failures for lack of space come
 * from a small mounted tmpfs; for writes made in pieces, a lowered file size limit stands in for
 * it. Those writes go through a handle: open, append any number of pieces, then commit or discard,
 * after which the handle is unknown.
 */
#include "commands/file_commands.h"

#include <brotli/decode.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <chrono>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <thread>

#include "commands/folder_commands.h"
#include "commands/open_writes.h"
#include "temporary_home.h"

namespace vantreo::commands {
namespace {

namespace fs = std::filesystem;

struct ReadCase {
  const char* label;
  std::string bytes;
  bool ok;
  std::string expected;  // the text, or the error
};

TEST(ReadTextFile, ReturnsTheStoredTextOrTheError) {
  const std::string invalid = "stream did not contain valid UTF-8";
  // The malformed cases each break a different UTF-8 rule. C0 AF would decode to 2F, a slash, in
  // two bytes where one is enough; ED A0 80 would be U+D800, a surrogate; F4 90 80 80 would be
  // U+110000, one past the last code point; E4 B8 is a three-byte sequence without its last byte.
  const ReadCase cases[] = {
      {"bom and crlf kept", "\xEF\xBB\xBFline\r\nnext", true, "\xEF\xBB\xBFline\r\nnext"},
      {"multibyte", "\xE4\xB8\xAD\xF0\x9F\x8E\xAC", true, "\xE4\xB8\xAD\xF0\x9F\x8E\xAC"},
      {"empty", "", true, ""},
      {"lone continuation", "a\x80", false, invalid},
      {"ff byte", "\xff", false, invalid},
      {"overlong slash", "\xC0\xAF", false, invalid},
      {"surrogate", "\xED\xA0\x80", false, invalid},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, invalid},
      {"cut sequence", "ok\xE4\xB8", false, invalid},
  };
  testing::TemporaryHome home;
  for (const ReadCase& c : cases) {
    home.write("case.txt", c.bytes);
    Result result = read_text_file((home.path() / "case.txt").string());
    EXPECT_EQ(result.ok, c.ok) << c.label;
    // Picks by the actual outcome, so a case that fails unexpectedly prints its error text beside
    // the expected value.
    EXPECT_EQ(result.ok ? result.value.get<std::string>() : result.error, c.expected) << c.label;
  }
}

TEST(ReadTextFile, MissingFileAndFolder) {
  testing::TemporaryHome home;
  EXPECT_EQ(read_text_file((home.path() / "absent.txt").string()).error, "No such file or directory (os error 2)");
  EXPECT_EQ(read_text_file(home.path().string()).error, "Is a directory (os error 21)");
}

// Each answers at once: a read that waited for a pipe's writer or read a
// device to its end would never return.
TEST(ReadTextFile, PipesDevicesAndHugeFilesAreRefused) {
  testing::TemporaryHome home;
  ASSERT_EQ(::mkfifo((home.path() / "pipe").c_str(), 0600), 0);
  home.write("huge.txt", "");
  // One byte over the limit tests the check at its edge, and growing the file this way writes no
  // data.
  fs::resize_file(home.path() / "huge.txt", kMaxReadSize + 1);  // sparse
  const std::string not_regular = "not a regular file (a device, pipe or socket)";
  const std::pair<fs::path, std::string> cases[] = {
      {"/dev/zero", not_regular},
      {"/dev/null", not_regular},
      {home.path() / "pipe", not_regular},
      {home.path() / "huge.txt", "file larger than the limit of 256 MiB"},
  };
  for (const auto& [path, error] : cases) {
    EXPECT_EQ(read_text_file(path.string()).error, error) << path;
    EXPECT_EQ(compress_runtime(path.string()).error, error) << path;
  }
  // The refusal has to come without leaving a compressed copy beside the source.
  EXPECT_FALSE(fs::exists(home.path() / "huge.txt.gz"));
}

TEST(WriteFile, TrimsOuterWhiteSpaceOnly) {
  // All four texts carry the same four symbols: a, G and k have the values 26, 6 and 36, whose
  // bits regroup into the bytes 68 and 69 hex, "hi". A new home for each text keeps an earlier
  // file from satisfying the check.
  for (const char* text : {"aGk=", "  aGk=  ", "aGk=\n", "\t\r\naGk=\r\n"}) {
    testing::TemporaryHome home;
    Result result = write_file((home.path() / "two.txt").string(), text);
    ASSERT_TRUE(result.ok) << text << ": " << result.error;
    EXPECT_TRUE(result.value.is_null());
    EXPECT_EQ(home.read("two.txt"), "hi") << text;
  }
}

TEST(WriteFile, BadBase64WritesNothing) {
  testing::TemporaryHome home;
  // The asterisk is byte 42 and stands at offset 3, counted from zero. The folder "new" does not
  // exist beforehand, so its absence afterwards shows that the text was checked before anything
  // was created.
  Result result = write_file((home.path() / "new/never.txt").string(), "aGk*");
  EXPECT_EQ(result.error, "Invalid symbol 42, offset 3.");
  EXPECT_FALSE(fs::exists(home.path() / "new")) << "not even the folder";
}

TEST(WriteFile, CreatesFoldersAndReplacesContent) {
  testing::TemporaryHome home;
  // None of the three parent folders exists yet. The writes then shrink from 14 bytes to 2 to 0,
  // so any tail left over from earlier content would show up in the reads.
  const std::string nested = (home.path() / "out/media/runtime/file.bin").string();
  ASSERT_TRUE(write_file(nested, "bG9uZ2VyIGNvbnRlbnQ=").ok);  // "longer content"
  ASSERT_TRUE(write_file(nested, "YWI=").ok);
  EXPECT_EQ(home.read("out/media/runtime/file.bin"), "ab");
  ASSERT_TRUE(write_file(nested, "").ok);
  EXPECT_EQ(home.read("out/media/runtime/file.bin"), "");
}

// Two different failures: a parent that is a plain file gives ENOTDIR (20), and a target that is
// itself a folder gives EISDIR (21).
TEST(WriteFile, FolderFailuresAreOsErrors) {
  testing::TemporaryHome home;
  home.write("plain", "x");
  EXPECT_EQ(write_file((home.path() / "plain/inside.txt").string(), "YWI=").error, "Not a directory (os error 20)");
  fs::create_directories(home.path() / "folder");
  EXPECT_EQ(write_file((home.path() / "folder").string(), "YWI=").error, "Is a directory (os error 21)");
}

// Base64 of `bytes`, for inputs too large to spell out.
std::string base64_of(const std::string& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // The cast to an unsigned byte matters where char is signed: a byte such as 0xFF would
    // otherwise widen to a negative number and set the bits of its neighbours.
    std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 2]);
    for (int k = 0; k < 4; ++k) {
      // i is a multiple of 3, so i * 4 / 3 + k is the symbol's index in the output, and (4n + 2) /
      // 3 is the number of symbols that carry data. For 4 bytes that is 18 / 3 = 6: the second
      // group covers indexes 4 to 7, so 4 and 5 get letters and 6 and 7 become padding.
      text += i * 4 / 3 + k < (bytes.size() * 4 + 2) / 3 ? alphabet[(group >> (18 - 6 * k)) & 63] : '=';
    }
  }
  return text;
}

// A linear congruential generator with a fixed seed, so every run sees the same bytes and a
// shorter result is a prefix of a longer one. The unsigned state wraps modulo 2^32, and the byte
// is taken from bit 16 upwards because the low bits of such a generator repeat after short
// periods.
std::string noise(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 12345;
  for (char& byte : bytes) byte = static_cast<char>((state = state * 1103515245 + 12345) >> 16);
  return bytes;
}

TEST(WriteFile, LargeContentDecodedPieceByPiece) {
  testing::TemporaryHome home;
  // 5242881 bytes are exactly 3 * 1747627, so the text has 6990508 symbols and no padding.
  const std::string bytes = noise((std::size_t{5} << 20) + 1);  // past the first pieces, with a short tail
  ASSERT_TRUE(write_file((home.path() / "big.bin").string(), base64_of(bytes)).ok);
  EXPECT_EQ(home.read("big.bin"), bytes);
}

TEST(WriteFile, FollowsLinksAndKeepsPermissions) {
  testing::TemporaryHome home;
  home.write("real.txt", "old");
  // Mode 0640 differs from the 0644 that a new file gets under the common umask 022, so a
  // replacement that did not carry the old mode over would be noticed there.
  fs::permissions(home.path() / "real.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("real.txt", home.path() / "link.txt");
  ASSERT_TRUE(write_file((home.path() / "link.txt").string(), "YWI=").ok);
  EXPECT_TRUE(fs::is_symlink(home.path() / "link.txt"));
  EXPECT_EQ(home.read("real.txt"), "ab");
  EXPECT_EQ(fs::status(home.path() / "real.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The two entries are real.txt and link.txt.
  EXPECT_EQ(std::distance(fs::directory_iterator(home.path()), fs::directory_iterator()), 2) << "no temporary left";
}

// Replacing by rename would turn the pipe into a plain file, and opening it for writing could wait
// for a reader, so both the error and the surviving pipe are checked.
TEST(WriteFile, PipesAndDevicesAreNotReplaced) {
  testing::TemporaryHome home;
  ASSERT_EQ(::mkfifo((home.path() / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(write_file((home.path() / "pipe").string(), "YWI=").error, "not a regular file (a device, pipe or socket)");
  EXPECT_TRUE(fs::is_fifo(home.path() / "pipe"));
}

// A small file system of its own, mounted when this process may mount.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // The mount covers the home folder itself, so whatever home_ writes afterwards lands in the
    // 262144-byte tmpfs. Mounting needs privileges, hence the skip where it is refused.
    if (::mount("tmpfs", home_.path().c_str(), "tmpfs", 0, "size=256k") != 0) {
      GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
    }
    mounted_ = true;
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, so the flag prevents unmounting something that was
    // never mounted. The unmount has to happen here, before home_ is destroyed, because a folder
    // that is still a mount point cannot be removed.
    if (mounted_) ::umount2(home_.path().c_str(), MNT_DETACH);
  }
  // Takes what is left of the space.
  void fill() {
    std::ofstream filler(home_.path() / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    // The stream turns false at the first write that fails, which ends the loop without having to
    // know how much space was left.
    while (filler.write(block.data(), block.size())) {}
  }
  testing::TemporaryHome home_;
  bool mounted_ = false;
};

TEST_F(FullDisk, WriteFailureLeavesTheOldFileWhole) {
  const std::string old = noise(100000);
  home_.write("config.json", old);
  fill();
  // The new content is larger than the whole file system, so it could not fit even if the old
  // file's space were released first.
  const Result result = write_file((home_.path() / "config.json").string(), base64_of(noise(300000)));
  EXPECT_EQ(result.error, "No space left on device (os error 28)");
  EXPECT_EQ(home_.read("config.json"), old);
  // The two entries are config.json and filler.
  EXPECT_EQ(std::distance(fs::directory_iterator(home_.path()), fs::directory_iterator()), 2) << "no temporary left";
}

TEST_F(FullDisk, CompressFailureLeavesNoEmptyCopy) {
  // Noise hardly compresses, so the copies need about as much room as the source. The source is
  // written before fill(), while there is still space for it.
  home_.write("runtime.wasm", noise(60000));
  fill();
  EXPECT_EQ(compress_runtime((home_.path() / "runtime.wasm").string()).error, "No space left on device (os error 28)");
  EXPECT_FALSE(fs::exists(home_.path() / "runtime.wasm.gz"));
  EXPECT_FALSE(fs::exists(home_.path() / "runtime.wasm.br"));
}

std::string gunzip_file(const fs::path& file) {
  gzFile input = gzopen(file.c_str(), "rb");
  std::string out;
  char buffer[4096];
  int count;
  while ((count = gzread(input, buffer, sizeof buffer)) > 0) out.append(buffer, count);
  // gzread returns 0 at the end of the data and a negative number on an error; both end the loop,
  // and this tells them apart.
  EXPECT_EQ(count, 0);
  gzclose(input);
  return out;
}

TEST(CompressRuntime, WritesGzipAndBrotliBesideTheFile) {
  // The explicit length keeps the leading zero byte, which would otherwise end the string at once.
  // The 22 bytes are the 21 written characters and the literal's closing zero.
  for (const std::string& content : {std::string(), std::string("\0asm runtime bytes \x01\x02", 22)}) {
    testing::TemporaryHome home;
    home.write("engine.wasm", content);
    ASSERT_TRUE(compress_runtime((home.path() / "engine.wasm").string()).ok);
    EXPECT_EQ(gunzip_file(home.path() / "engine.wasm.gz"), content);
    const std::string brotli = *home.read("engine.wasm.br");
    std::string decoded(content.size() + 16, '\0');
    // On entry size is the room in the buffer, on return the number of decoded bytes. The 16 spare
    // bytes let output that is slightly too long show up as a mismatch, and keep the buffer
    // non-empty for empty content.
    std::size_t size = decoded.size();
    ASSERT_EQ(BrotliDecoderDecompress(brotli.size(), reinterpret_cast<const std::uint8_t*>(brotli.data()), &size,
                                      reinterpret_cast<std::uint8_t*>(decoded.data())),
              BROTLI_DECODER_RESULT_SUCCESS);
    EXPECT_EQ(decoded.substr(0, size), content);
  }
}

TEST(CompressRuntime, MissingFileWritesNothing) {
  testing::TemporaryHome home;
  EXPECT_EQ(compress_runtime((home.path() / "none.wasm").string()).error, "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(home.path() / "none.wasm.gz"));
}

TEST(OpenFolder, OnlyExistingFolders) {
  testing::TemporaryHome home;
  home.write("file.txt", "x");
  EXPECT_EQ(open_folder((home.path() / "file.txt").string()).error, "Folder not found");
  EXPECT_EQ(open_folder((home.path() / "absent").string()).error, "Folder not found");
}

TEST(OpenFolder, StartsTheFileManagerWithThePathAsOneArgument) {
  testing::TemporaryHome home;
  // A stand-in file manager that records its arguments.
  home.write("bin/xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"$HOME/opened\"\n");
  fs::permissions(home.path() / "bin/xdg-open", fs::perms::owner_all);
  home.set_env("PATH", (home.path() / "bin").string() + ":/usr/bin:/bin");
  fs::create_directories(home.path() / "my folder; rm -rf x");
  ASSERT_TRUE(open_folder((home.path() / "my folder; rm -rf x").string()).ok);
  std::optional<std::string> opened;
  // The program may still be running when open_folder returns, so this polls for its output for up
  // to 200 * 10 ms, two seconds.
  for (int i = 0; i < 200 && !(opened = home.read("opened")); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The leading 1 is the argument count. Had a shell taken the path apart at its spaces or
  // semicolon, the count or the text would differ.
  EXPECT_EQ(opened, "1|" + (home.path() / "my folder; rm -rf x").string() + "|");
  // With no program to find, the error comes from starting it: the folder passed in does exist.
  home.set_env("PATH", (home.path() / "nowhere").string());
  EXPECT_EQ(open_folder(home.path().string()).error, "No such file or directory (os error 2)");
}

TEST(DefaultFolders, FollowTheUserDirectories) {
  testing::TemporaryHome home;
  home.write(".config/user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
                                       "XDG_VIDEOS_DIR=\"$HOME/Films\"\n");
  const Result output = default_output_dir();
  EXPECT_EQ(output.value, (home.path() / "Films/Vantreo_Output").string());
  // The second call meets a folder that already exists and must give the same answer.
  EXPECT_EQ(default_output_dir().value, output.value);
  EXPECT_TRUE(fs::is_directory(home.path() / "Films/Vantreo_Output"));
  EXPECT_EQ(default_config_path().value, (home.path() / "Docs/Vantreo/player-config.json").string());
  EXPECT_TRUE(fs::is_directory(home.path() / "Docs/Vantreo"));
  // Only the parent folder is created; the config file is merely named.
  EXPECT_FALSE(fs::exists(home.path() / "Docs/Vantreo/player-config.json"));
}

TEST(DefaultFolders, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  testing::TemporaryHome home;
  home.write(".config/user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/caf\xe9\"\n");
  // The lone byte E9 starts a sequence that never continues, so the returned text carries U+FFFD
  // (EF BF BD) in its place. That text therefore no longer names the folder on disk.
  EXPECT_EQ(default_output_dir().value, home.path().string() + "/caf\xEF\xBF\xBD/Vantreo_Output");
  EXPECT_TRUE(fs::is_directory(home.path() / "caf\xe9/Vantreo_Output")) << "the folder itself has the real name";
}

TEST(DefaultFolders, FallBackToTheOtherFolderThenTheCurrentOne) {
  testing::TemporaryHome home;
  home.write(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  EXPECT_EQ(default_output_dir().value, (home.path() / "Docs/Vantreo_Output").string());
  // The second home takes over HOME while the first still exists. It is destroyed first and puts
  // the first one's HOME back, so the nesting unwinds correctly.
  testing::TemporaryHome bare;
  const fs::path before = fs::current_path();
  fs::current_path(bare.path());
  EXPECT_EQ(default_config_path().value, (bare.path() / "Vantreo/player-config.json").string());
  // Goes back before bare is destroyed; otherwise the process would be left standing in a deleted
  // folder.
  fs::current_path(before);
}

}  // namespace
}  // namespace vantreo::commands

namespace vantreo::commands {
namespace {

// Sorted because directory iteration has no fixed order.
std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(OpenWrite, PiecesArriveUnderTheFinalNameOnlyAtCommit) {
  testing::TemporaryHome home;
  const fs::path target = home.path() / "out/media/big.bin";
  Result opened = write_file_open(target.string());
  ASSERT_TRUE(opened.ok) << opened.error;
  const std::string handle = opened.value.get<std::string>();
  EXPECT_EQ(handle.size(), 32u) << "a handle is 128 random bits";
  EXPECT_NE(write_file_open((home.path() / "other.bin").string()).value, handle);
  // The pieces include a zero byte, a newline and an empty piece; together they are 2 + 2 + 0 + 1
  // = 5 bytes.
  for (std::string_view piece : {std::string_view("ab"), std::string_view("\0\n", 2), std::string_view(), std::string_view("e")}) {
    ASSERT_TRUE(write_file_append(handle, piece).ok);
  }
  EXPECT_FALSE(fs::exists(target)) << "nothing under the final name before commit";
  ASSERT_TRUE(write_file_commit(handle).ok);
  EXPECT_EQ(read_all(target), std::string("ab\0\ne", 5));
  EXPECT_EQ(folder_names(target.parent_path()), std::vector<std::string>{"big.bin"});
  EXPECT_EQ(write_file_append(handle, "ab").error, "no open write " + handle) << "a committed write is closed";
  EXPECT_EQ(open_write_refusal(handle), "no open write " + handle);
}

// The file size limit makes a write fail as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with EFBIG (27)
    // instead. It is ignored before the limit drops and restored only after the limit is back.
    signal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered, so the destructor can raise it again without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, signal_);
  }

 private:
  rlimit saved_{};
  void (*signal_)(int) = nullptr;
};

TEST(OpenWrite, DiscardAndFailedPiecesLeaveTheEarlierFileAndNoTemporaryFile) {
  testing::TemporaryHome home;
  home.write("kept.bin", "old");
  const fs::path target = home.path() / "kept.bin";
  for (const bool discard : {true, false}) {
    const std::string handle = write_file_open(target.string()).value.get<std::string>();
    ASSERT_TRUE(write_file_append(handle, "new").ok);
    if (discard) {
      EXPECT_TRUE(write_file_discard(handle).ok);
    } else {
      {
        // Three bytes are already written, so 64 more must cross the limit of 16. The inner block
        // restores the limit before the commit and the reads below.
        FileSizeLimit limit(16);
        EXPECT_EQ(write_file_append(handle, std::string(64, 'x')).error, "File too large (os error 27)");
      }
      EXPECT_EQ(write_file_commit(handle).error, "no open write " + handle) << "a failed piece ends the write";
    }
    EXPECT_EQ(read_all(target), "old");
    EXPECT_EQ(folder_names(home.path()), std::vector<std::string>{"kept.bin"});
  }
  // Discarding a handle that is not open counts as success, so a caller may discard without
  // knowing whether the write has already ended.
  EXPECT_TRUE(write_file_discard("no-such-handle").ok);
}

TEST(OpenWrite, OpenFailuresAndTheBoundOnOpenWrites) {
  testing::TemporaryHome home;
  home.write("plain", "x");
  EXPECT_EQ(write_file_open((home.path() / "plain/inside.bin").string()).error, "Not a directory (os error 20)");
  std::vector<std::string> handles;
  // Every one of these opens must succeed, which also shows that the failed open above took up no
  // place.
  for (std::size_t i = 0; i < OpenWrites::kMaxOpen; i++) {
    Result opened = write_file_open((home.path() / ("f" + std::to_string(i))).string());
    ASSERT_TRUE(opened.ok);
    handles.push_back(opened.value.get<std::string>());
  }
  EXPECT_EQ(write_file_open((home.path() / "one-more").string()).error, "too many open writes");
  for (const std::string& handle : handles) write_file_discard(handle);
  Result again = write_file_open((home.path() / "again").string());
  ASSERT_TRUE(again.ok) << "discarded writes make room";
  write_file_discard(again.value.get<std::string>());
}

}  // namespace
}  // namespace vantreo::commands
