#include "commands/file_commands.h"


#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <variant>
#include <vector>

#include "commands/base64.h"
#include "commands/compression.h"
#include "commands/utf8.h"
#include "platform/system.h"

namespace vantreo::commands {
namespace {

namespace fs = std::filesystem;

struct ReadOutcome {
  std::vector<std::uint8_t> bytes;
  int error = 0;
};

ReadOutcome read_whole(const std::string& path) {
  ReadOutcome outcome;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return {{}, errno};
  std::uint8_t buffer[65536];
  while (true) {
    const std::size_t count = std::fread(buffer, 1, sizeof buffer, file);
    outcome.bytes.insert(outcome.bytes.end(), buffer, buffer + count);
    if (count < sizeof buffer) {
      if (std::ferror(file)) outcome.error = errno != 0 ? errno : EIO;
      break;
    }
  }
  std::fclose(file);
  return outcome;
}

// Replaces the file's whole content; returns 0 or the error code.
int write_whole(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return errno;
  int error = 0;
  if (size > 0 && std::fwrite(data, 1, size, file) != size) error = errno != 0 ? errno : EIO;
  if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  return error;
}

int create_parent_folders(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  if (parent.empty()) return 0;
  std::error_code error;
  fs::create_directories(parent, error);
  return error.value();
}

}  // namespace

Result read_text_file(const std::string& path) {
  ReadOutcome outcome = read_whole(path);
  if (outcome.error != 0) return Result::failure(os_error_text(outcome.error));
  if (!is_valid_utf8(outcome.bytes.data(), outcome.bytes.size())) {
    return Result::failure("stream did not contain valid UTF-8");
  }
  return Result::success(std::string(outcome.bytes.begin(), outcome.bytes.end()));
}

Result write_file(const std::string& path, const std::string& data_base64) {
  const std::size_t first = data_base64.find_first_not_of(" \t\n\r\f\v");
  const std::size_t last = data_base64.find_last_not_of(" \t\n\r\f\v");
  const std::string_view trimmed = first == std::string::npos
                                       ? std::string_view()
                                       : std::string_view(data_base64).substr(first, last - first + 1);
  auto decoded = decode_base64(trimmed);
  if (auto* failure = std::get_if<Base64Error>(&decoded)) return Result::failure(failure->text);
  const auto& bytes = std::get<std::vector<std::uint8_t>>(decoded);
  if (int error = create_parent_folders(path)) return Result::failure(os_error_text(error));
  if (int error = write_whole(path, bytes.data(), bytes.size())) return Result::failure(os_error_text(error));
  return Result::success();
}

Result compress_runtime(const std::string& path) {
  ReadOutcome outcome = read_whole(path);
  if (outcome.error != 0) return Result::failure(os_error_text(outcome.error));
  auto gzip = gzip_member(outcome.bytes);
  if (!gzip) return Result::failure("gzip compression failed");
  if (int error = write_whole(path + ".gz", gzip->data(), gzip->size())) return Result::failure(os_error_text(error));
  auto brotli = brotli_stream(outcome.bytes);
  if (!brotli) return Result::failure("brotli compression failed");
  if (int error = write_whole(path + ".br", brotli->data(), brotli->size())) {
    return Result::failure(os_error_text(error));
  }
  return Result::success();
}

}  // namespace vantreo::commands
