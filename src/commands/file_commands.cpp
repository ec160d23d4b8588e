/*
 * Carries out the blocking commands that read, write and compress files. A whole-file write
 * decodes base64 into an AtomicFile and commits it. A write in pieces starts with open, which puts
 * its AtomicFile in the open_writes() table; append finds it there by handle, and commit or
 * discard takes it out. The table's lock is released before a write's own mutex is taken, so slow
 * disk work on one write does not hold up lookups of the others.
 */
#include "commands/file_commands.h"

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "commands/atomic_file.h"
#include "commands/base64.h"
#include "commands/compression.h"
#include "commands/file_reading.h"
#include "commands/open_writes.h"
#include "commands/utf8.h"

namespace vantreo::commands {
namespace {

namespace fs = std::filesystem;

// Base64 text decoded per piece: a multiple of four symbols, 3 MiB of bytes.
constexpr std::size_t kDecodePiece = std::size_t{4} << 20;

// A bare file name has an empty parent and needs no folder; folders that already exist are no
// error.
int create_parent_folders(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  if (parent.empty()) return 0;
  std::error_code error;
  fs::create_directories(parent, error);
  return error.value();
}

// The result is a view into the caller's text and must not outlive it. White space alone gives an
// empty view.
std::string_view trim_white_space(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\n\r\f\v") - first + 1);
}

// `base64` passed check_base64.
int append_decoded(AtomicFile& file, std::string_view base64) {
  std::vector<std::uint8_t> piece;
  // Every piece but the last is made of whole four-symbol groups, so each decodes on its own and
  // padding can only fall in the last. Nine Mi symbols go through as pieces of 4, 4 and 1 Mi.
  for (std::size_t offset = 0; offset < base64.size(); offset += kDecodePiece) {
    const std::string_view text = base64.substr(offset, kDecodePiece);
    piece.resize(decoded_size(text));
    decode_checked_base64(text, piece.data());
    if (int error = file.append(piece.data(), piece.size())) return error;
  }
  return 0;
}

int write_decoded(const std::string& path, std::string_view base64) {
  AtomicFile file;
  if (int error = file.open(path)) return error;
  if (int error = append_decoded(file, base64)) return error;
  return file.commit();
}

Result no_open_write(const std::string& handle) { return Result::failure("no open write " + handle); }

}  // namespace

Result read_text_file(const std::string& path) {
  std::string text;
  if (int error = read_regular_file(path, kMaxReadSize, text)) return Result::failure(file_error_text(error));
  // The text becomes a JSON string, and nlohmann::json by default throws when it serializes one
  // that is not UTF-8.
  if (!is_valid_utf8(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) {
    return Result::failure("stream did not contain valid UTF-8");
  }
  return Result::success(std::move(text));
}

Result write_file(const std::string& path, const std::string& data_base64) {
  const std::string_view base64 = trim_white_space(data_base64);
  // Checked before the disk is touched, so malformed text creates no folders and no file.
  if (auto failure = check_base64(base64)) return Result::failure(failure->text);
  if (int error = create_parent_folders(path)) return Result::failure(os_error_text(error));
  if (int error = write_decoded(path, base64)) return Result::failure(file_error_text(error));
  return Result::success();
}

Result write_file_open(const std::string& path) {
  if (int error = create_parent_folders(path)) return Result::failure(os_error_text(error));
  AtomicFile file;
  if (int error = file.open(path)) return Result::failure(file_error_text(error));
  auto handle = open_writes().add(std::move(file));
  if (!handle) return Result::failure("too many open writes");
  return Result::success(*handle);
}

std::optional<std::string> open_write_refusal(const std::string& handle) {
  if (open_writes().find(handle)) return std::nullopt;
  return no_open_write(handle).error;
}

Result write_file_append(const std::string& handle, std::string_view bytes) {
  auto write = open_writes().find(handle);
  if (!write) return no_open_write(handle);
  // The shared pointer keeps the write alive here even if another command takes its handle out of
  // the table meanwhile.
  std::lock_guard lock(write->mutex);
  const int error = write->file.append(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (error == 0) return Result::success();
  // A file with a piece missing is of no use: the write ends here.
  write->file.abandon();
  open_writes().take(handle);
  return Result::failure(file_error_text(error));
}

Result write_file_commit(const std::string& handle) {
  // Taking the handle first makes a second commit fail with "no open write", and a failed commit
  // cannot be retried. The lock below waits for a piece still being appended.
  auto write = open_writes().take(handle);
  if (!write) return no_open_write(handle);
  std::lock_guard lock(write->mutex);
  if (int error = write->file.commit()) return Result::failure(file_error_text(error));
  return Result::success();
}

// An unknown handle is a success too, so a discard may be repeated or follow a failed append.
Result write_file_discard(const std::string& handle) {
  if (auto write = open_writes().take(handle)) {
    std::lock_guard lock(write->mutex);
    write->file.abandon();
  }
  return Result::success();
}

Result compress_runtime(const std::string& path) {
  std::string bytes;
  if (int error = read_regular_file(path, kMaxReadSize, bytes)) return Result::failure(file_error_text(error));
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  auto gzip = gzip_member(data, bytes.size());
  if (!gzip) return Result::failure("gzip compression failed");
  if (int error = replace_file(path + ".gz", gzip->data(), gzip->size())) return Result::failure(file_error_text(error));
  // The .gz file is already replaced by now and stays so if brotli fails.
  auto brotli = brotli_stream(data, bytes.size());
  if (!brotli) return Result::failure("brotli compression failed");
  if (int error = replace_file(path + ".br", brotli->data(), brotli->size())) {
    return Result::failure(file_error_text(error));
  }
  return Result::success();
}

}  // namespace vantreo::commands
