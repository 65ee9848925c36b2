#include "core/file_replacement.h"

#include <unistd.h>

#include <string>

std::filesystem::path replacement_temporary_name(const std::filesystem::path& target) {
  std::filesystem::path temporary = target;
  temporary += ".tmp" + std::to_string(::getpid());
  return temporary;
}

ReplacementPath::ReplacementPath(std::filesystem::path target)
    : target_(std::move(target)), temporary_(replacement_temporary_name(target_)) {}

ReplacementPath::~ReplacementPath() {
  if (!committed_) discard();
}

bool ReplacementPath::commit() {
  std::error_code ec;
  std::filesystem::rename(temporary_, target_, ec);
  if (ec) {
    discard();
    return false;
  }
  committed_ = true;
  return true;
}

void ReplacementPath::discard() {
  std::error_code ignored;
  std::filesystem::remove(temporary_, ignored);
  committed_ = false;
}

FileReplacement::~FileReplacement() {
  if (pending_) discard();
}

bool FileReplacement::open() {
  out_.open(path_.temporary(), std::ios::binary | std::ios::trunc);
  pending_ = out_.is_open();
  return pending_;
}

bool FileReplacement::commit() {
  if (!pending_) return false;
  out_.flush();
  const bool written = static_cast<bool>(out_);
  out_.close();
  if (!written || out_.fail()) {
    discard();
    return false;
  }
  pending_ = false;
  return path_.commit();
}

void FileReplacement::discard() {
  if (out_.is_open()) out_.close();
  path_.discard();
  pending_ = false;
}
