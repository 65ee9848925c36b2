#include "core/file_replacement.h"

#include <unistd.h>

#include <string>

FileReplacement::FileReplacement(std::filesystem::path target) : target_(std::move(target)) {
  temporary_ = target_;
  temporary_ += ".tmp" + std::to_string(::getpid());
}

FileReplacement::~FileReplacement() {
  if (pending_) discard();
}

bool FileReplacement::open() {
  out_.open(temporary_, std::ios::binary | std::ios::trunc);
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
  std::error_code ec;
  std::filesystem::rename(temporary_, target_, ec);
  if (ec) {
    discard();
    return false;
  }
  pending_ = false;
  return true;
}

void FileReplacement::discard() {
  if (out_.is_open()) out_.close();
  std::error_code ec;
  std::filesystem::remove(temporary_, ec);
  pending_ = false;
}
