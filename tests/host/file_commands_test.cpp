#include "commands/file_commands.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "commands/folder_commands.h"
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
    EXPECT_EQ(result.ok ? result.value.get<std::string>() : result.error, c.expected) << c.label;
  }
}

TEST(ReadTextFile, MissingFileAndFolder) {
  testing::TemporaryHome home;
  EXPECT_EQ(read_text_file((home.path() / "absent.txt").string()).error, "No such file or directory (os error 2)");
  EXPECT_EQ(read_text_file(home.path().string()).error, "Is a directory (os error 21)");
}

TEST(WriteFile, TrimsOuterWhiteSpaceOnly) {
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
  Result result = write_file((home.path() / "new/never.txt").string(), "aGk*");
  EXPECT_EQ(result.error, "Invalid symbol 42, offset 3.");
  EXPECT_FALSE(fs::exists(home.path() / "new")) << "not even the folder";
}

TEST(WriteFile, CreatesFoldersAndReplacesContent) {
  testing::TemporaryHome home;
  const std::string nested = (home.path() / "out/media/runtime/file.bin").string();
  ASSERT_TRUE(write_file(nested, "bG9uZ2VyIGNvbnRlbnQ=").ok);  // "longer content"
  ASSERT_TRUE(write_file(nested, "YWI=").ok);
  EXPECT_EQ(home.read("out/media/runtime/file.bin"), "ab");
  ASSERT_TRUE(write_file(nested, "").ok);
  EXPECT_EQ(home.read("out/media/runtime/file.bin"), "");
}

TEST(WriteFile, FolderFailuresAreOsErrors) {
  testing::TemporaryHome home;
  home.write("plain", "x");
  EXPECT_EQ(write_file((home.path() / "plain/inside.txt").string(), "YWI=").error, "Not a directory (os error 20)");
  fs::create_directories(home.path() / "folder");
  EXPECT_EQ(write_file((home.path() / "folder").string(), "YWI=").error, "Is a directory (os error 21)");
}

std::string gunzip_file(const fs::path& file) {
  gzFile input = gzopen(file.c_str(), "rb");
  std::string out;
  char buffer[4096];
  int count;
  while ((count = gzread(input, buffer, sizeof buffer)) > 0) out.append(buffer, count);
  EXPECT_EQ(count, 0);
  gzclose(input);
  return out;
}

TEST(CompressRuntime, WritesGzipAndBrotliBesideTheFile) {
  for (const std::string& content : {std::string(), std::string("\0asm runtime bytes \x01\x02", 22)}) {
    testing::TemporaryHome home;
    home.write("engine.wasm", content);
    ASSERT_TRUE(compress_runtime((home.path() / "engine.wasm").string()).ok);
    EXPECT_EQ(gunzip_file(home.path() / "engine.wasm.gz"), content);
    const std::string brotli = *home.read("engine.wasm.br");
    std::string decoded(content.size() + 16, '\0');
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
  for (int i = 0; i < 200 && !(opened = home.read("opened")); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(opened, "1|" + (home.path() / "my folder; rm -rf x").string() + "|");
  home.set_env("PATH", (home.path() / "nowhere").string());
  EXPECT_EQ(open_folder(home.path().string()).error, "No such file or directory (os error 2)");
}

TEST(DefaultFolders, FollowTheUserDirectories) {
  testing::TemporaryHome home;
  home.write(".config/user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
                                       "XDG_VIDEOS_DIR=\"$HOME/Films\"\n");
  const Result output = default_output_dir();
  EXPECT_EQ(output.value, (home.path() / "Films/Vantreo_Output").string());
  EXPECT_EQ(default_output_dir().value, output.value);
  EXPECT_TRUE(fs::is_directory(home.path() / "Films/Vantreo_Output"));
  EXPECT_EQ(default_config_path().value, (home.path() / "Docs/Vantreo/player-config.json").string());
  EXPECT_TRUE(fs::is_directory(home.path() / "Docs/Vantreo"));
  EXPECT_FALSE(fs::exists(home.path() / "Docs/Vantreo/player-config.json"));
}

TEST(DefaultFolders, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  testing::TemporaryHome home;
  home.write(".config/user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/caf\xe9\"\n");
  EXPECT_EQ(default_output_dir().value, home.path().string() + "/caf\xEF\xBF\xBD/Vantreo_Output");
  EXPECT_TRUE(fs::is_directory(home.path() / "caf\xe9/Vantreo_Output")) << "the folder itself has the real name";
}

TEST(DefaultFolders, FallBackToTheOtherFolderThenTheCurrentOne) {
  testing::TemporaryHome home;
  home.write(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  EXPECT_EQ(default_output_dir().value, (home.path() / "Docs/Vantreo_Output").string());
  testing::TemporaryHome bare;
  const fs::path before = fs::current_path();
  fs::current_path(bare.path());
  EXPECT_EQ(default_config_path().value, (bare.path() / "Vantreo/player-config.json").string());
  fs::current_path(before);
}

}  // namespace
}  // namespace vantreo::commands
