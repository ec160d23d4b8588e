/*
 * Checks how the interface language is chosen and where its files live. A ui_locale file holding
 * en or zh wins; otherwise the first non-empty variable among LC_ALL, LC_MESSAGES and LANG
 * decides. A second file, ui_locale_pending, is handed out once and then removed. Both sit in a
 * data folder that, when absent, is filled from a legacy folder. The tests set all this up through
 * TemporaryHome, whose cleared environment keeps the machine's own language out of the results.
 */
#include "commands/language.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "temporary_home.h"

namespace vantreo::commands {
namespace {

namespace fs = std::filesystem;

struct LocaleCase {
  std::vector<std::pair<const char*, const char*>> env;
  const char* expected;
};

TEST(PreferredLocale, FromTheEnvironmentWithoutFiles) {
  // Only the language part counts, in any letter case, so zh_TW and ZH_hk both give zh, and the
  // other languages listed give en. An empty variable is passed over, but POSIX is an answer: it
  // gives en although LANG says zh_CN.
  const LocaleCase cases[] = {
      {{{"LANG", "zh_CN.UTF-8"}}, "zh"},
      {{{"LANG", "zh_TW"}}, "zh"},
      {{{"LANG", "ZH_hk"}}, "zh"},
      {{{"LANG", "en_US.UTF-8"}}, "en"},
      {{{"LANG", "de_DE.UTF-8"}}, "en"},
      {{{"LANG", "ja_JP.UTF-8"}}, "en"},
      {{}, "en"},
      {{{"LANG", "C"}}, "en"},
      {{{"LC_ALL", "zh_CN.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "zh"},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", "zh_SG"}, {"LANG", "en_US"}}, "zh"},
      {{{"LC_MESSAGES", "POSIX"}, {"LANG", "zh_CN"}}, "en"},  // the first non-empty one answers
  };
  for (const LocaleCase& c : cases) {
    // Made anew for each case, so variables set by the previous one are gone.
    testing::TemporaryHome home;
    std::string label;
    for (const auto& [name, value] : c.env) {
      home.set_env(name, value);
      label += std::string(name) + "=" + value + " ";
    }
    EXPECT_EQ(get_preferred_locale().value, c.expected) << label;
  }
}

struct FileCase {
  const char* content;
  const char* expected;  // with the system locale zh_CN
};

TEST(PreferredLocale, StoredFileBeforeTheLocale) {
  // With a Chinese system locale, en can only have come from the file, while rejected content
  // falls through to zh. Outer white space is dropped, but the rest must match exactly: EN and
  // en-US are both refused.
  const FileCase cases[] = {
      {"en\n", "en"}, {"  en \r\n", "en"}, {"zh", "zh"}, {"EN", "zh"}, {"en-US", "zh"},
      {"cn", "zh"},   {"", "zh"},           {"e\xffn", "zh"},
  };
  for (const FileCase& c : cases) {
    testing::TemporaryHome home;
    home.set_env("LANG", "zh_CN.UTF-8");
    home.write(".config/vantreo/ui_locale", c.content);
    EXPECT_EQ(get_preferred_locale().value, c.expected) << c.content;
  }
}

struct PendingCase {
  const char* label;
  // No value means that the file is not created at all, which differs from a file with invalid
  // content.
  std::optional<const char*> pending;
  std::optional<const char*> stored;
  Json first;
};

TEST(PendingLocale, TakenOnceThenForgotten) {
  // The stored language is used only when a pending file exists but is invalid; without a pending
  // file the answer is null even though zh is stored.
  const PendingCase cases[] = {
      {"pending wins", "en", "zh", "en"},
      {"invalid pending falls back to stored", "fr", "zh", "zh"},
      {"nothing valid", "fr", std::nullopt, nullptr},
      {"no pending file", std::nullopt, "zh", nullptr},
      {"pending with white space", " zh\n", "en", "zh"},
  };
  for (const PendingCase& c : cases) {
    testing::TemporaryHome home;
    home.set_env("LANG", "en_US.UTF-8");
    if (c.pending) home.write(".config/vantreo/ui_locale_pending", *c.pending);
    if (c.stored) home.write(".config/vantreo/ui_locale", *c.stored);
    EXPECT_EQ(take_pending_ui_locale().value, c.first) << c.label;
    // The file goes away even when its content was invalid, so the second call finds nothing; the
    // stored file stays as it was.
    EXPECT_FALSE(fs::exists(home.path() / ".config/vantreo/ui_locale_pending")) << c.label;
    EXPECT_TRUE(take_pending_ui_locale().value.is_null()) << c.label;
    EXPECT_EQ(home.read(".config/vantreo/ui_locale"), c.stored ? std::optional<std::string>(*c.stored) : std::nullopt);
  }
}

TEST(DataFolder, FollowsXdgConfigHome) {
  testing::TemporaryHome home;
  EXPECT_EQ(resolve_data_folder(), home.path() / ".config/vantreo");
  home.set_env("XDG_CONFIG_HOME", (home.path() / "conf").string());
  EXPECT_EQ(resolve_data_folder(), home.path() / "conf/vantreo");
  // The XDG base directory rules call for absolute paths, so a relative value is ignored and the
  // default under HOME applies.
  home.set_env("XDG_CONFIG_HOME", "relative/ignored");
  EXPECT_EQ(resolve_data_folder(), home.path() / ".config/vantreo");
}

TEST(DataFolder, MigratesFromTheLegacyFolderOnlyWhenAbsent) {
  testing::TemporaryHome home;
  home.set_env("LANG", "en_US.UTF-8");
  home.write(".config/ridurovuzedudad/ui_locale", "zh");
  home.write(".config/ridurovuzedudad/ui_locale_pending", "en");
  // The system language is English, so zh can only come from the legacy folder. Asking for the
  // locale copies both files but does not use up the pending one.
  EXPECT_EQ(get_preferred_locale().value, "zh");
  EXPECT_EQ(home.read(".config/vantreo/ui_locale"), "zh");
  EXPECT_EQ(home.read(".config/vantreo/ui_locale_pending"), "en");
  EXPECT_EQ(home.read(".config/ridurovuzedudad/ui_locale"), "zh") << "the legacy files stay";
  EXPECT_EQ(home.read(".config/ridurovuzedudad/ui_locale_pending"), "en");
}

TEST(DataFolder, ExistingFolderIsNotFilledFromTheLegacyOne) {
  testing::TemporaryHome home;
  home.set_env("LANG", "en_US.UTF-8");
  // Even an empty folder counts as present and stops the migration.
  fs::create_directories(home.path() / ".config/vantreo");
  home.write(".config/ridurovuzedudad/ui_locale", "zh");
  home.write(".config/ridurovuzedudad/ui_locale_pending", "zh");
  EXPECT_TRUE(take_pending_ui_locale().value.is_null());
  EXPECT_EQ(get_preferred_locale().value, "en");
  EXPECT_FALSE(fs::exists(home.path() / ".config/vantreo/ui_locale"));
}

// Resolving the path must not create it, since a folder that exists would block a later migration.
TEST(DataFolder, NoFolderAtAllCreatesNothing) {
  testing::TemporaryHome home;
  EXPECT_EQ(resolve_data_folder(), home.path() / ".config/vantreo");
  EXPECT_FALSE(fs::exists(home.path() / ".config/vantreo"));
}

// Whatever stands at the language files' paths, both commands answer at once
// and as for a missing file: the system language, and no pending language.
TEST(LanguageFiles, FoldersPipesLoopsAndHugeFilesCountAsMissing) {
  const std::pair<const char*, void (*)(const fs::path&)> kinds[] = {
      {"folder", [](const fs::path& path) { fs::create_directories(path / "inside"); }},
      {"pipe", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"device", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
      {"symlink loop", [](const fs::path& path) { fs::create_symlink(path.filename(), path); }},
      {"huge file", [](const fs::path& path) {
         std::ofstream(path) << "zh";
         // The file starts with a valid language but is grown to 1 GiB, so it has to be refused
         // for its size.
         fs::resize_file(path, std::uintmax_t{1} << 30);  // sparse
       }},
  };
  for (const auto& [label, make] : kinds) {
    testing::TemporaryHome home;
    home.set_env("LANG", "zh_CN.UTF-8");
    const fs::path folder = home.path() / ".config/vantreo";
    fs::create_directories(folder);
    make(folder / "ui_locale");
    make(folder / "ui_locale_pending");
    EXPECT_EQ(read_language_file(folder / "ui_locale"), std::nullopt) << label;
    EXPECT_EQ(get_preferred_locale().value, "zh") << label;
    // A pending file that cannot be read counts as absent, so there is no fallback to the stored
    // language either.
    EXPECT_TRUE(take_pending_ui_locale().value.is_null()) << label;
  }
}

TEST(LanguageFiles, APendingFolderIsNotDeleted) {
  testing::TemporaryHome home;
  const fs::path folder = home.path() / ".config/vantreo";
  // The folder is empty, which a plain fs::remove would delete, so its survival shows that removal
  // is limited to files.
  fs::create_directories(folder / "ui_locale_pending");
  EXPECT_TRUE(take_pending_ui_locale().value.is_null());
  EXPECT_TRUE(fs::is_directory(folder / "ui_locale_pending"));
}

}  // namespace
}  // namespace vantreo::commands
